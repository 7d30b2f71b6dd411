#include "analysis/posterior.h"
#include "analysis/lnnormal.h"
#include "analysis/posteriorloops.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <math.h>
#include <unistd.h>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double LogTwoPi = 1.8378770664093454836;

// The random numbers of point `index` of a stream: SplitMix64 (Steele, Lea
// and Flood 2014) started from the seed, the stream and the index mixed
// together, cheap to start for every point (a Mersenne twister's start costs
// more than a hindcast).
class TPointGenerator {
public:
    TPointGenerator(std::uint64_t seed, std::uint64_t stream, std::uint64_t index)
        : state_(Mix(Mix(Mix(seed) ^ stream) ^ index))
    { }
    std::uint64_t operator()() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }

private:
    static std::uint64_t Mix(std::uint64_t z)
    {
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// Streams of the point generator: the prior draws, the resampling, the Laplace
// draws, and one stream per IMIS step from StepStream + 1 on.
constexpr std::uint64_t PriorStream = 101;
constexpr std::uint64_t ResampleStream = 102;
constexpr std::uint64_t LaplaceStream = 103;
constexpr std::uint64_t StepStream = 1000;

std::string Shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// ln of the regularized incomplete beta function's continued fraction
// (Lentz's method), for the beta prior's quantile.
double IncompleteBeta(double a, double b, double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const double front = std::exp(LogGamma(a + b) - LogGamma(a) - LogGamma(b) + a * std::log(x) + b * std::log1p(-x));
    const bool swap = x > (a + 1) / (a + b + 2);
    if (swap)
        std::swap(a, b), x = 1 - x;
    constexpr double tiny = 1e-300;
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    d = std::abs(d) < tiny ? tiny : d;
    d = 1 / d;
    double f = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        double num = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + num * d;
        d = std::abs(d) < tiny ? tiny : d;
        c = 1 + num / c;
        c = std::abs(c) < tiny ? tiny : c;
        d = 1 / d;
        f *= d * c;
        num = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + num * d;
        d = std::abs(d) < tiny ? tiny : d;
        c = 1 + num / c;
        c = std::abs(c) < tiny ? tiny : c;
        d = 1 / d;
        const double delta = d * c;
        f *= delta;
        if (std::abs(delta - 1) < 1e-15)
            break;
    }
    const double value = front * f / a;
    return swap ? 1 - value : value;
}

// The normal distribution over the bounds in the coordinate of the prior
// (x for a normal, ln x for a lognormal): the distribution function's values
// at the two ends.
struct TNormalTruncation {
    double Mean, Sd, CdfLow, CdfHigh;
};

TNormalTruncation Truncation(const TPosteriorParam& param)
{
    const bool log = param.Prior.Kind == TPriorKind::LogNormal;
    const double low = log ? std::log(param.Low) : param.Low;
    const double high = log ? std::log(param.High) : param.High;
    return {param.Prior.A, param.Prior.B, NormalCdf((low - param.Prior.A) / param.Prior.B),
            NormalCdf((high - param.Prior.A) / param.Prior.B)};
}

// A small symmetric positive definite matrix by its lower Cholesky factor.
struct TCholesky {
    std::size_t N = 0;
    std::vector<double> L; // row-major lower triangle
    double LogDet = 0;
};

// False when the matrix is not positive definite.
bool Factorise(const std::vector<double>& matrix, std::size_t n, TCholesky& out)
{
    out.N = n;
    out.L.assign(n * n, 0.0);
    out.LogDet = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = matrix[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                sum -= out.L[i * n + k] * out.L[j * n + k];
            if (i == j) {
                if (!(sum > 0) || !std::isfinite(sum))
                    return false;
                out.L[i * n + i] = std::sqrt(sum);
                out.LogDet += 2 * std::log(out.L[i * n + i]);
            } else {
                out.L[i * n + j] = sum / out.L[j * n + j];
            }
        }
    return true;
}

// A covariance made positive definite by adding to its diagonal a growing
// share of its own scale (and of the fallback scale where that is 0).
TCholesky FactoriseJittered(std::vector<double> matrix, std::size_t n, const std::vector<double>& fallbackVariance)
{
    TCholesky result;
    if (Factorise(matrix, n, result))
        return result;
    for (double share = 1e-9; share < 10; share *= 10) {
        std::vector<double> m = matrix;
        for (std::size_t i = 0; i < n; ++i) {
            const double scale = matrix[i * n + i] > 0 ? matrix[i * n + i] : fallbackVariance[i];
            m[i * n + i] += share * scale;
        }
        if (Factorise(m, n, result))
            return result;
    }
    std::vector<double> diagonal(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        diagonal[i * n + i] = fallbackVariance[i];
    Factorise(diagonal, n, result);
    return result;
}

struct TMixtureComponent {
    std::vector<double> Mean;
    std::vector<double> Covariance; // row-major
    TCholesky Factor;
};

// What the density loops need of a component.
TNormalDensityTerms DensityTerms(const TMixtureComponent& c)
{
    const std::size_t n = c.Mean.size();
    return {n, c.Mean.data(), c.Factor.L.data(), static_cast<double>(n) * LogTwoPi + c.Factor.LogDet};
}

// x = mean + L z, z standard normal from the generator's next n numbers.
void SampleNormal(const TMixtureComponent& c, TPointGenerator& generator, std::span<double> x)
{
    const std::size_t n = c.Mean.size();
    std::array<double, MaxBlockDimensions> small;
    std::vector<double> large(n > small.size() ? n : 0);
    const std::span<double> z = n > small.size() ? std::span<double>(large) : std::span<double>(small).first(n);
    for (double& v : z) {
        double u;
        do
            u = UnitInterval(generator());
        while (u == 0);
        v = NormalQuantile(u);
    }
    for (std::size_t i = 0; i < n; ++i) {
        double sum = c.Mean[i];
        for (std::size_t k = 0; k <= i; ++k)
            sum += c.Factor.L[i * n + k] * z[k];
        x[i] = sum;
    }
}

// exp(v), 0 without asking the library where exp(v) is below the smallest
// double (the library's underflow path sets errno and costs more than exp).
inline double UnderflowingExp(double v) { return v < -746 ? 0.0 : std::exp(v); }

double LogSumExp(std::span<const double> values)
{
    double top = -Infinity;
    for (double v : values)
        top = std::max(top, v);
    if (!std::isfinite(top))
        return top;
    double sum = 0;
    for (double v : values)
        sum += UnderflowingExp(v - top);
    return top + std::log(sum);
}

// The state of an IMIS fit after a complete step.
struct TImisState {
    std::size_t Dimension = 0;
    std::vector<double> Points;        // point i at i * Dimension
    std::vector<double> LogLikelihood; // per point
    std::vector<TMixtureComponent> Components;
    unsigned Steps = 0;
    bool Converged = false;

    std::size_t Count() const { return LogLikelihood.size(); }
    std::span<const double> Point(std::size_t i) const { return {Points.data() + i * Dimension, Dimension}; }
};

// The identity a checkpoint carries: everything the draws depend on.
std::string CheckpointIdentity(const TPosteriorSettings& settings)
{
    std::ostringstream out;
    out << "seed " << settings.Seed << " sizes " << settings.Imis.InitialDraws << ' ' << settings.Imis.StepDraws << ' '
        << settings.Imis.MaxSteps << ' ' << settings.Imis.Resampled << " params";
    for (const TPosteriorParam& p : settings.Params)
        out << ' ' << p.Name << ' ' << Shortest(p.Low) << ' ' << Shortest(p.High) << ' ' << PriorText(p.Prior);
    out << " optimum";
    for (double v : settings.Optimum)
        out << ' ' << Shortest(v);
    return out.str();
}

constexpr const char* CheckpointMagic = "velmora-imis-checkpoint 1";

void AppendNumbers(std::string& line, std::span<const double> values)
{
    for (double v : values) {
        line += ' ';
        line += Shortest(v);
    }
}

// The checkpoint holds the identity, then one block per complete step: the
// step's new points with their log-likelihoods and the component it was drawn
// from (none for the prior draws), closed by an "end" line. A block without
// its end line (a write cut short) is ignored when the file is read.
class TCheckpoint {
public:
    TCheckpoint(std::string file, std::string identity) : file_(std::move(file)), identity_(std::move(identity)) { }

    bool Enabled() const { return !file_.empty(); }

    // Reads the complete steps into state; false when there is no file.
    bool Read(TImisState& state) const
    {
        std::error_code ec;
        if (!Enabled() || !std::filesystem::exists(file_, ec))
            return false;
        std::ifstream in(file_);
        std::string line;
        const auto refuse = [&](const std::string& why) {
            throw std::invalid_argument("The checkpoint file " + file_ + " " + why);
        };
        if (!std::getline(in, line) || line != CheckpointMagic)
            refuse("is not a checkpoint of a posterior fit.");
        if (!std::getline(in, line) || line != "identity " + identity_)
            refuse("belongs to another fit (other parameters, priors, sizes or seed); remove it or name another.");
        const std::size_t n = state.Dimension;
        TImisState read;
        read.Dimension = n;
        TImisState block = read;
        bool inBlock = false;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            std::vector<double> values;
            std::string token;
            while (words >> token) {
                double v = 0;
                if (token == "-inf")
                    v = -Infinity;
                else if (std::from_chars(token.data(), token.data() + token.size(), v).ec != std::errc())
                    refuse("is damaged (a number that does not read).");
                values.push_back(v);
            }
            if (kind == "step") {
                block = read;
                inBlock = true;
            } else if (kind == "point" && inBlock && values.size() == n + 1) {
                block.Points.insert(block.Points.end(), values.begin(), values.begin() + static_cast<long>(n));
                block.LogLikelihood.push_back(values[n]);
            } else if (kind == "component" && inBlock && values.size() == n + n * n) {
                TMixtureComponent c;
                c.Mean.assign(values.begin(), values.begin() + static_cast<long>(n));
                c.Covariance.assign(values.begin() + static_cast<long>(n), values.end());
                if (!Factorise(c.Covariance, n, c.Factor))
                    refuse("is damaged (a mixture covariance that is not positive definite).");
                block.Components.push_back(std::move(c));
            } else if (kind == "end" && inBlock && values.size() == 2) {
                block.Steps = static_cast<unsigned>(values[0]);
                block.Converged = values[1] != 0;
                read = block;
                inBlock = false;
            } else if (inBlock) {
                break; // a block cut short
            } else {
                refuse("is damaged (a line that does not belong).");
            }
        }
        if (read.Count() == 0)
            return false;
        state = std::move(read);
        return true;
    }

    // Starts the file: the identity alone.
    void Start() const
    {
        if (!Enabled())
            return;
        const std::string scratch = file_ + ".part-" + std::to_string(::getpid());
        {
            std::ofstream out(scratch, std::ios::trunc);
            out << CheckpointMagic << '\n' << "identity " << identity_ << '\n';
            out.flush();
            if (!out)
                Fail(scratch);
        }
        std::error_code ec;
        std::filesystem::rename(scratch, file_, ec);
        if (ec) {
            std::filesystem::remove(scratch, ec);
            Fail(file_);
        }
    }

    // Appends one complete step: the points from `first` on and, for a
    // mixture step, its component.
    void Append(const TImisState& state, std::size_t first, const TMixtureComponent* component) const
    {
        if (!Enabled())
            return;
        std::string text = "step\n";
        for (std::size_t i = first; i < state.Count(); ++i) {
            std::string line = "point";
            AppendNumbers(line, state.Point(i));
            line += std::isfinite(state.LogLikelihood[i]) ? " " + Shortest(state.LogLikelihood[i]) : " -inf";
            text += line + '\n';
        }
        if (component) {
            std::string line = "component";
            AppendNumbers(line, component->Mean);
            AppendNumbers(line, component->Covariance);
            text += line + '\n';
        }
        text += "end " + std::to_string(state.Steps) + (state.Converged ? " 1\n" : " 0\n");
        std::ofstream out(file_, std::ios::app);
        out << text;
        out.flush();
        if (!out)
            Fail(file_);
    }

private:
    [[noreturn]] static void Fail(const std::string& file)
    {
        throw std::runtime_error("cannot write the checkpoint file " + file);
    }

    std::string file_;
    std::string identity_;
};

class TImis {
public:
    TImis(const TLogLikelihoodFn& logLikelihood, const TLogLikelihoodBatchFn& batch, const TPosteriorSettings& settings)
        : logLikelihood_(logLikelihood), batch_(batch), settings_(settings), n_(settings.Params.size())
    {
        state_.Dimension = n_;
        for (const TPosteriorParam& p : settings.Params) {
            const double width = p.High - p.Low;
            priorVariance_.push_back(width * width / 12);
            uniformLog_.push_back(-std::log(p.High - p.Low));
        }
    }

    TPosteriorResult Run()
    {
        TPosteriorResult result;
        result.Method = TPosteriorMethod::Imis;
        const TCheckpoint checkpoint(settings_.CheckpointFile, CheckpointIdentity(settings_));
        const unsigned totalSteps = 1 + settings_.Imis.MaxSteps;
        if (checkpoint.Read(state_)) {
            result.ResumedFromCheckpoint = true;
            RecomputeDensities();
            UpdateWeights();
        } else {
            checkpoint.Start();
            if (!Evaluate(0, settings_.Imis.InitialDraws, nullptr, 0)) {
                result.Cancelled = true;
                return result;
            }
            UpdateWeights();
            state_.Converged = expectedUnique_ >= StopShare() * Resampled();
            checkpoint.Append(state_, 0, nullptr);
        }
        if (!std::any_of(state_.LogLikelihood.begin(), state_.LogLikelihood.end(),
                         [](double v) { return std::isfinite(v); }))
            throw std::runtime_error("no parameter set drawn from the prior gives a run that the data can be "
                                     "compared with: every likelihood is zero");

        while (!state_.Converged && state_.Steps < settings_.Imis.MaxSteps) {
            if (!Report(state_.Steps + 1, totalSteps)) {
                result.Cancelled = true;
                break;
            }
            TMixtureComponent component = NextComponent(weights_);
            const std::size_t first = state_.Count();
            const unsigned step = state_.Steps + 1;
            if (!Evaluate(first, settings_.Imis.StepDraws, &component, step)) {
                // Back to the last complete step: the densities are not touched before a step is complete.
                state_.Points.resize(first * n_);
                state_.LogLikelihood.resize(first);
                for (std::vector<double>& column : columns_)
                    column.resize(first);
                result.Cancelled = true;
                break;
            }
            state_.Components.push_back(std::move(component));
            state_.Steps = step;
            UpdateWeights();
            state_.Converged = expectedUnique_ >= StopShare() * Resampled();
            checkpoint.Append(state_, first, &state_.Components.back());
        }
        if (!result.Cancelled)
            Report(totalSteps, totalSteps);
        Finish(result);
        return result;
    }

private:
    double Resampled() const { return static_cast<double>(settings_.Imis.Resampled); }
    static double StopShare() { return 1 - std::exp(-1.0); }

    bool Report(std::uint64_t done, std::uint64_t total) const
    {
        if (settings_.Parallel.Cancel && settings_.Parallel.Cancel->load())
            return false;
        return !settings_.Parallel.Progress || settings_.Parallel.Progress(done, total);
    }

    // What a worker thread keeps from one piece of work to the next, on
    // cache lines of its own (its vectors' ends change with every batch).
    struct alignas(64) TWorkerScratch {
        TRunBatch Batch;
        TRunResults Results;
        std::vector<double> Points, Values, Densities, Mixture, Logs;
        std::vector<std::uint64_t> Inside;
    };

    // The earlier points whose densities are handed out at once, and the
    // batches of runs of new points.
    static constexpr std::uint64_t DensityItem = 512;
    static constexpr std::uint64_t RunItemBatches = 4;
    // The points of the elementwise work on the weights and distances handed out at once.
    static constexpr std::size_t WeightBlock = 2048;

    // Draws `count` points (from the prior, or from component for a step)
    // appended after `first`, works out their prior and mixture densities
    // (every component's, component's last) and their likelihoods, all over
    // the threads; on the same threads, component's density at the earlier
    // points, which is added to theirs once every item is done, and every
    // point's log weight, which replaces logWeights_ then. False when
    // cancelled, with the earlier points' densities and weights untouched.
    bool Evaluate(std::size_t first, std::uint64_t count, const TMixtureComponent* component, unsigned step)
    {
        const std::size_t total = first + count;
        state_.Points.resize(total * n_);
        state_.LogLikelihood.resize(total);
        columns_.resize(n_);
        for (std::vector<double>& column : columns_)
            column.resize(total);
        std::vector<const TMixtureComponent*> components;
        for (const TMixtureComponent& c : state_.Components)
            components.push_back(&c);
        if (component)
            components.push_back(component);
        PrepareDensities(first);
        stepLogWeights_.resize(total);

        TParallelControl control = settings_.Parallel;
        const unsigned threads = ParallelThreadCount(control, count);
        const unsigned reported = step + 1, steps = 1 + settings_.Imis.MaxSteps;
        control.Progress = [&](std::uint64_t, std::uint64_t) { return Report(reported, steps); };
        // First the earlier points' densities in blocks (the larger items),
        // then the new points a few lockstep batches at a time (one by one
        // without a batch function): drawn, their densities, their runs.
        if (scratch_.size() < threads)
            scratch_.resize(threads);
        const std::uint64_t width = batch_ ? scratch_.front().Batch.Capacity() : 1;
        // A few batches an item, so that the new points' densities are
        // worked out over more points at once.
        const std::uint64_t itemPoints = RunItemBatches * width;
        const std::uint64_t densityItems = (first + DensityItem - 1) / DensityItem;
        const std::uint64_t runItems = (count + itemPoints - 1) / itemPoints;
        const auto work = [&](unsigned thread, std::uint64_t item) {
            TWorkerScratch& scratch = scratch_[thread];
            if (item < densityItems) {
                const std::size_t from = item * DensityItem, to = std::min<std::size_t>(first, from + DensityItem);
                Densities(from, to, first, components, scratch);
                LogWeights(from, to, total, newest_.data() + from, stepLogWeights_.data() + from, scratch.Mixture,
                           scratch.Logs);
                return;
            }
            const std::uint64_t from = first + (item - densityItems) * itemPoints;
            const std::uint64_t to = std::min<std::uint64_t>(total, from + itemPoints);
            for (std::uint64_t i = from; i < to; ++i)
                Draw(i, i - first, component, step);
            Densities(from, to, from, components, scratch);
            for (std::uint64_t i = from; i < to; i += width) {
                if (batch_)
                    EvaluateBatch(i, std::min<std::uint64_t>(to, i + width), scratch);
                else
                    EvaluateOne(i, scratch);
            }
            LogWeights(from, to, total, nullptr, stepLogWeights_.data() + from, scratch.Mixture, scratch.Logs);
        };
        // The same threads every step, this one among them.
        if (!Team(threads).Run(densityItems + runItems, control, work))
            return false;
        for (std::size_t i = 0; i < first; ++i)
            mixture_[i] += newest_[i];
        logWeights_.swap(stepLogWeights_);
        return true;
    }

    // Point i, draw j of its step: from the prior, or from component for a step.
    void Draw(std::size_t i, std::uint64_t j, const TMixtureComponent* component, unsigned step)
    {
        const std::span<double> x(state_.Points.data() + i * n_, n_);
        if (component) {
            TPointGenerator generator(settings_.Seed, StepStream + step, j);
            SampleNormal(*component, generator, x);
        } else {
            TPointGenerator generator(settings_.Seed, PriorStream, j);
            for (std::size_t k = 0; k < n_; ++k)
                x[k] = PriorQuantile(settings_.Params[k], UnitInterval(generator()));
        }
        for (std::size_t k = 0; k < n_; ++k)
            columns_[k][i] = x[k];
    }

    // The likelihoods of the points [from, to) within the bounds at once.
    void EvaluateBatch(std::uint64_t from, std::uint64_t to, TWorkerScratch& scratch)
    {
        scratch.Points.clear();
        scratch.Inside.clear();
        for (std::uint64_t i = from; i < to; ++i) {
            const std::span<const double> x = state_.Point(i);
            state_.LogLikelihood[i] = -Infinity;
            if (InBounds(x)) {
                scratch.Points.insert(scratch.Points.end(), x.begin(), x.end());
                scratch.Inside.push_back(i);
            }
        }
        if (scratch.Inside.empty())
            return;
        scratch.Values.resize(scratch.Inside.size());
        batch_(scratch.Points, scratch.Values, scratch.Batch);
        for (std::size_t k = 0; k < scratch.Inside.size(); ++k)
            state_.LogLikelihood[scratch.Inside[k]] = std::isnan(scratch.Values[k]) ? -Infinity : scratch.Values[k];
    }

    void EvaluateOne(std::uint64_t i, TWorkerScratch& scratch)
    {
        const std::span<const double> x = state_.Point(i);
        double value = -Infinity;
        if (InBounds(x)) {
            value = logLikelihood_(x, scratch.Results);
            if (std::isnan(value))
                value = -Infinity;
        }
        state_.LogLikelihood[i] = value;
    }

    bool InBounds(std::span<const double> x) const
    {
        for (std::size_t k = 0; k < n_; ++k)
            if (!(x[k] >= settings_.Params[k].Low && x[k] <= settings_.Params[k].High))
                return false;
        return true;
    }

    double LogPrior(std::span<const double> x) const
    {
        double sum = 0;
        for (std::size_t k = 0; k < n_; ++k) {
            const TPosteriorParam& p = settings_.Params[k];
            // A uniform prior's density, the same at every point inside, taken once.
            sum += p.Prior.Kind == TPriorKind::Uniform && x[k] >= p.Low && x[k] <= p.High ? uniformLog_[k]
                                                                                          : PriorLogDensity(p, x[k]);
        }
        return sum;
    }

    // The coordinates of the points not yet in columns_, one column per parameter.
    void AppendColumns()
    {
        columns_.resize(n_);
        const std::size_t done = columns_.front().size();
        for (std::size_t k = 0; k < n_; ++k) {
            columns_[k].resize(state_.Count());
            for (std::size_t i = done; i < state_.Count(); ++i)
                columns_[k][i] = state_.Points[i * n_ + k];
        }
    }

    // Room for the densities of the points from `first` on, and for the
    // newest component's at the points before it.
    void PrepareDensities(std::size_t first)
    {
        const std::size_t count = state_.Count();
        logPrior_.resize(count);
        priorDensity_.resize(count);
        mixture_.resize(count);
        newest_.resize(first);
    }

    // The density work on the points [from, to): a point before `first` gets
    // the last of components' densities in newest_, a later one its prior
    // density and the sum of every component's in their order.
    void Densities(std::size_t from, std::size_t to, std::size_t first,
                   std::span<const TMixtureComponent* const> components, TWorkerScratch& scratch)
    {
        scratch.Densities.resize(to - from);
        std::array<const double*, MaxBlockDimensions> small{};
        std::vector<const double*> large(n_ > small.size() ? n_ : 0);
        const std::span<const double*> columns =
            n_ > small.size() ? std::span<const double*>(large) : std::span<const double*>(small).first(n_);
        const auto logDensities = [&](const TMixtureComponent& c, std::size_t begin, std::size_t end) {
            for (std::size_t k = 0; k < n_; ++k)
                columns[k] = columns_[k].data() + begin;
            LogNormalDensities(DensityTerms(c), columns, end - begin, scratch.Densities);
        };
        const std::size_t split = std::clamp(first, from, to);
        if (split > from) {
            logDensities(*components.back(), from, split);
            for (std::size_t i = from; i < split; ++i)
                newest_[i] = UnderflowingExp(scratch.Densities[i - from]);
        }
        if (split == to)
            return;
        double lastLogPrior = Infinity, lastDensity = 0;
        for (std::size_t i = split; i < to; ++i) {
            logPrior_[i] = LogPrior(state_.Point(i));
            // The same density as the point before (a uniform prior's) is not taken again.
            if (!(logPrior_[i] == lastLogPrior))
                lastLogPrior = logPrior_[i], lastDensity = std::exp(logPrior_[i]);
            priorDensity_[i] = lastDensity;
            mixture_[i] = 0;
        }
        for (const TMixtureComponent* c : components) {
            logDensities(*c, split, to);
            for (std::size_t i = split; i < to; ++i)
                mixture_[i] += UnderflowingExp(scratch.Densities[i - split]);
        }
    }

    // The prior and mixture densities of every point, summed over the
    // components in their order (what the steps do one component at a time),
    // and the log weights.
    void RecomputeDensities()
    {
        AppendColumns();
        PrepareDensities(0);
        std::vector<const TMixtureComponent*> components;
        for (const TMixtureComponent& c : state_.Components)
            components.push_back(&c);
        if (scratch_.empty())
            scratch_.resize(1);
        TWorkerScratch& scratch = scratch_.front();
        for (std::size_t from = 0; from < state_.Count(); from += DensityItem)
            Densities(from, std::min<std::size_t>(state_.Count(), from + DensityItem), 0, components, scratch);
        logWeights_.resize(state_.Count());
        LogWeights(0, state_.Count(), state_.Count(), nullptr, logWeights_.data(), scratch.Mixture, scratch.Logs);
    }

    // The mixture's shares of the N points: the prior's B0 / N, each component's B / N.
    std::pair<double, double> Shares(std::size_t count) const
    {
        const double total = static_cast<double>(count);
        return {static_cast<double>(settings_.Imis.InitialDraws) / total,
                static_cast<double>(settings_.Imis.StepDraws) / total};
    }

    // The unnormalised log importance weights of the points [from, to) of
    // `count` into out: likelihood x prior over the mixture the points were
    // drawn from, the mixture's density with `added` (when given) added to
    // mixture_. mixture and logs are the caller's scratch.
    void LogWeights(std::size_t from, std::size_t to, std::size_t count, const double* added, double* out,
                    std::vector<double>& mixture, std::vector<double>& logs) const
    {
        const auto [priorShare, componentShare] = Shares(count);
        const std::size_t n = to - from;
        mixture.resize(n);
        logs.resize(n);
        for (std::size_t i = from; i < to; ++i)
            mixture[i - from] =
                priorShare * priorDensity_[i] + componentShare * (added ? mixture_[i] + added[i - from] : mixture_[i]);
        LnNormals(mixture, logs);
        for (std::size_t i = from; i < to; ++i) {
            const double lp = logPrior_[i];
            if (!std::isfinite(lp) || !std::isfinite(state_.LogLikelihood[i])) {
                out[i - from] = -Infinity;
                continue;
            }
            const double q = mixture[i - from];
            out[i - from] =
                state_.LogLikelihood[i] + lp -
                (q >= std::numeric_limits<double>::min() && q <= std::numeric_limits<double>::max() ? logs[i - from]
                                                                                                    : std::log(q));
        }
    }

    // The normalised weights of the points after the last complete step: each
    // exp(log weight - the largest), over their sum.
    void UpdateWeights()
    {
        const std::size_t count = logWeights_.size();
        weights_.resize(count);
        // The largest of each block, then of the blocks (the largest is the
        // same in any order; a NaN is passed over as std::max passes over it).
        const std::size_t blocks = (count + WeightBlock - 1) / WeightBlock;
        blockTops_.assign(blocks, -Infinity);
        OnTeam(count, [&](std::size_t from, std::size_t to) {
            double top = -Infinity;
            for (std::size_t i = from; i < to; ++i)
                top = std::max(top, logWeights_[i]);
            blockTops_[from / WeightBlock] = top;
        });
        double top = -Infinity;
        for (const double blockTop : blockTops_)
            top = std::max(top, blockTop);
        expectedUnique_ = 0;
        if (!std::isfinite(top)) {
            std::fill(weights_.begin(), weights_.end(), 0.0);
            return;
        }
        OnTeam(count, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                weights_[i] = UnderflowingExp(logWeights_[i] - top);
        });
        // The sum in index order; adding 0 leaves it as it is.
        double sum = 0;
        for (const double w : weights_)
            if (w != 0)
                sum += w;
        // Each weight over the sum (0 / sum is 0), and its share of the
        // expected distinct points among R resampled, summed in index order.
        uniqueTerms_.resize(count);
        OnTeam(count, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                if (weights_[i] != 0) {
                    weights_[i] /= sum;
                    uniqueTerms_[i] = UniqueTerm(weights_[i]);
                }
        });
        for (std::size_t i = 0; i < count; ++i)
            if (weights_[i] > 0)
                expectedUnique_ += uniqueTerms_[i];
    }

    // A point of weight w > 0: the probability that R draws take it at least once.
    double UniqueTerm(double w) const { return -std::expm1(Resampled() * std::log1p(-w)); }

    // The team of `threads` threads, made when first needed.
    TWorkerTeam& Team(unsigned threads)
    {
        if (!team_ || team_->Threads() != threads)
            team_ = std::make_unique<TWorkerTeam>(threads);
        return *team_;
    }

    // f(from, to) over [0, count) in blocks of WeightBlock on the team of the
    // fit's threads, to the end (no progress, no cancel).
    void OnTeam(std::size_t count, const std::function<void(std::size_t, std::size_t)>& f)
    {
        const TParallelControl whole;
        const std::size_t blocks = (count + WeightBlock - 1) / WeightBlock;
        Team(team_ ? team_->Threads() : ParallelThreadCount(settings_.Parallel, settings_.Imis.StepDraws))
            .Run(blocks, whole, [&](unsigned, std::uint64_t block) {
                const std::size_t from = static_cast<std::size_t>(block) * WeightBlock;
                f(from, std::min(count, from + WeightBlock));
            });
    }

    // The next mixture component: centred on the optimum for the first step
    // when one is given, otherwise on the point of the highest weight (the
    // first of equal ones); its covariance that of the B points nearest the
    // centre (Mahalanobis distance over the prior's variances), weighted by
    // the mean of their weight and 1 / N.
    TMixtureComponent NextComponent(const std::vector<double>& weights)
    {
        const std::size_t count = state_.Count();
        TMixtureComponent c;
        if (state_.Steps == 0 && settings_.Optimum.size() == n_) {
            c.Mean = settings_.Optimum;
        } else {
            const std::size_t best =
                static_cast<std::size_t>(std::max_element(weights.begin(), weights.end()) - weights.begin());
            c.Mean.assign(state_.Point(best).begin(), state_.Point(best).end());
        }
        // The B nearest by distance, then by index among equal distances:
        // every point nearer than the B-th distance, and of those at it the
        // first ones, taken in index order (the order the covariance sums in).
        distance_.resize(count);
        OnTeam(count, [&](std::size_t from, std::size_t to) {
            std::fill(distance_.begin() + static_cast<std::ptrdiff_t>(from),
                      distance_.begin() + static_cast<std::ptrdiff_t>(to), 0.0);
            for (std::size_t k = 0; k < n_; ++k) {
                const double* x = columns_[k].data();
                const double centre = c.Mean[k], variance = priorVariance_[k];
                for (std::size_t i = from; i < to; ++i) {
                    const double delta = x[i] - centre;
                    distance_[i] += delta * delta / variance;
                }
            }
        });
        const std::size_t nearest = std::min<std::size_t>(count, settings_.Imis.StepDraws);
        const std::vector<std::size_t>& candidates = NearCandidates(nearest);
        selection_.clear();
        for (const std::size_t i : candidates)
            selection_.push_back(distance_[i]);
        std::nth_element(selection_.begin(), selection_.begin() + static_cast<long>(nearest - 1), selection_.end());
        const double edge = selection_[nearest - 1];
        std::size_t atEdge = nearest;
        for (const std::size_t i : candidates)
            atEdge -= distance_[i] < edge ? 1 : 0;
        std::vector<std::size_t> chosen;
        chosen.reserve(nearest);
        for (const std::size_t i : candidates)
            if (distance_[i] < edge) {
                chosen.push_back(i);
            } else if (distance_[i] == edge && atEdge > 0) {
                chosen.push_back(i);
                --atEdge;
            }
        c.Covariance.assign(n_ * n_, 0.0);
        double weightSum = 0;
        const double uniform = 1.0 / static_cast<double>(count);
        for (const std::size_t i : chosen) {
            const double w = (weights[i] + uniform) / 2;
            weightSum += w;
            for (std::size_t a = 0; a < n_; ++a)
                for (std::size_t b = 0; b < n_; ++b)
                    c.Covariance[a * n_ + b] += w * (state_.Point(i)[a] - c.Mean[a]) * (state_.Point(i)[b] - c.Mean[b]);
        }
        for (double& v : c.Covariance)
            v /= weightSum;
        c.Factor = FactoriseJittered(c.Covariance, n_, priorVariance_);
        // Keep the covariance the factor stands for, so a resumed fit uses the same one.
        for (std::size_t a = 0; a < n_; ++a)
            for (std::size_t b = 0; b < n_; ++b) {
                double sum = 0;
                for (std::size_t k = 0; k <= std::min(a, b); ++k)
                    sum += c.Factor.L[a * n_ + k] * c.Factor.L[b * n_ + k];
                c.Covariance[a * n_ + b] = sum;
            }
        Factorise(c.Covariance, n_, c.Factor);
        return c;
    }

    // The points, in index order, among which the `nearest` nearest by
    // distance_ are (1 <= nearest <= the points): those not farther than a
    // bound that a sample of every few points' distances gives, when at
    // least `nearest` lie within it; every point otherwise. It holds every
    // point nearer than the nearest-th distance and every one at it.
    const std::vector<std::size_t>& NearCandidates(std::size_t nearest)
    {
        const std::size_t count = distance_.size();
        candidates_.clear();
        // A sample of about 64 / nearest of the points, when they are many.
        const std::size_t stride = std::max<std::size_t>(nearest / 64, 1);
        if (count >= 4 * nearest && stride >= 2) {
            selection_.clear();
            for (std::size_t i = 0; i < count; i += stride)
                selection_.push_back(distance_[i]);
            // Half as many again as the sample's share of the nearest, so
            // that the bound seldom falls short.
            const std::size_t rank = std::min(selection_.size() - 1, (3 * nearest) / (2 * stride) + 1);
            std::nth_element(selection_.begin(), selection_.begin() + static_cast<long>(rank), selection_.end());
            const double bound = selection_[rank];
            for (std::size_t i = 0; i < count; ++i)
                if (distance_[i] <= bound)
                    candidates_.push_back(i);
            if (candidates_.size() >= nearest)
                return candidates_;
            candidates_.clear();
        }
        for (std::size_t i = 0; i < count; ++i)
            candidates_.push_back(i);
        return candidates_;
    }

    void Finish(TPosteriorResult& result) const
    {
        result.Converged = state_.Converged;
        result.Steps = state_.Steps;
        result.ModelRuns = state_.Count();
        if (state_.Count() == 0)
            return;
        const std::vector<double>& weights = weights_;
        result.LogMarginalLikelihood = LogSumExp(logWeights_) - std::log(static_cast<double>(state_.Count()));
        double squares = 0;
        for (double w : weights)
            squares += w * w;
        result.EffectiveSampleSize = squares > 0 ? 1 / squares : 0;
        result.MaxWeight = *std::max_element(weights.begin(), weights.end());
        result.ExpectedUnique = expectedUnique_;

        std::vector<double> cumulative(weights.size());
        std::partial_sum(weights.begin(), weights.end(), cumulative.begin());
        const double top = cumulative.back();
        for (std::uint64_t r = 0; r < settings_.Imis.Resampled; ++r) {
            TPointGenerator generator(settings_.Seed, ResampleStream, r);
            const double u = UnitInterval(generator()) * top;
            std::size_t i = static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) -
                                                     cumulative.begin());
            i = std::min(i, weights.size() - 1);
            while (weights[i] == 0 && i > 0)
                --i;
            result.Draws.emplace_back(state_.Point(i).begin(), state_.Point(i).end());
            result.DrawWeights.push_back(weights[i]);
        }
    }

    const TLogLikelihoodFn& logLikelihood_;
    const TLogLikelihoodBatchFn& batch_;
    const TPosteriorSettings& settings_;
    std::size_t n_;
    std::vector<double> priorVariance_;
    std::vector<double> uniformLog_; // per parameter: ln of a uniform prior's density inside the bounds
    TImisState state_;
    std::vector<std::vector<double>> columns_; // per parameter: its value at every point
    std::vector<double> logPrior_;             // per point
    std::vector<double> mixture_;              // per point: sum of the components' densities
    std::vector<double> priorDensity_;         // per point: exp of logPrior_
    std::vector<double> newest_;               // per earlier point: the density of the component of the step under way
    std::vector<double> logWeights_;           // per point: unnormalised log importance weight
    std::vector<double> stepLogWeights_;       // per point: logWeights_ of the step under way
    std::vector<double> weights_;              // per point: normalised importance weight
    std::vector<TWorkerScratch> scratch_;      // per worker thread
    std::unique_ptr<TWorkerTeam> team_;
    std::vector<double> blockTops_, uniqueTerms_; // per block of weights; per point
    double expectedUnique_ = 0;                   // of weights_
    std::vector<double> distance_, selection_;    // per point: the distance to the next component's centre
    std::vector<std::size_t> candidates_;         // points among which the next component's nearest are
};

} // namespace

double MarginalQuantile(std::span<const double> sorted, double p)
{
    const double h = (static_cast<double>(sorted.size()) - 1) * p;
    const std::size_t below = static_cast<std::size_t>(std::floor(h));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (h - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

void SummarisePosterior(TPosteriorResult& result)
{
    const std::size_t n = result.Names.size();
    const std::size_t draws = result.Draws.size();
    result.Marginals.assign(n, {});
    result.Correlation.assign(n * n, 0.0);
    if (draws == 0)
        return;
    std::vector<double> mean(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        std::vector<double> values(draws);
        for (std::size_t r = 0; r < draws; ++r)
            values[r] = result.Draws[r][k];
        std::sort(values.begin(), values.end());
        result.Marginals[k] = {MarginalQuantile(values, 0.5), MarginalQuantile(values, 0.025),
                               MarginalQuantile(values, 0.975)};
        for (double v : values)
            mean[k] += v;
        mean[k] /= static_cast<double>(draws);
    }
    std::vector<double> covariance(n * n, 0.0);
    for (const std::vector<double>& d : result.Draws)
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b)
                covariance[a * n + b] += (d[a] - mean[a]) * (d[b] - mean[b]);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) {
            const double scale = std::sqrt(covariance[a * n + a] * covariance[b * n + b]);
            result.Correlation[a * n + b] = a == b ? 1.0 : (scale > 0 ? covariance[a * n + b] / scale : 0.0);
        }
}

namespace {

TPosteriorResult Laplace(const TLogLikelihoodFn& logLikelihood, const TPosteriorSettings& settings)
{
    const std::size_t n = settings.Params.size();
    TPosteriorResult result;
    result.Method = TPosteriorMethod::Laplace;
    if (settings.Parallel.Cancel && settings.Parallel.Cancel->load()) {
        result.Cancelled = true;
        return result;
    }
    TRunResults scratch;
    std::vector<double> centre = settings.Optimum;
    std::vector<double> step(n);
    for (std::size_t k = 0; k < n; ++k) {
        const TPosteriorParam& p = settings.Params[k];
        step[k] = 1e-3 * (p.High - p.Low);
        centre[k] = std::clamp(centre[k], p.Low + step[k], p.High - step[k]);
    }
    const auto logPosterior = [&](std::size_t i, double di, std::size_t j, double dj) {
        std::vector<double> x = centre;
        x[i] += di;
        x[j] += dj;
        ++result.ModelRuns;
        double value = logLikelihood(x, scratch);
        for (std::size_t k = 0; k < n; ++k)
            value += PriorLogDensity(settings.Params[k], x[k]);
        return value;
    };
    const double f0 = logPosterior(0, 0, 0, 0);
    if (!std::isfinite(f0))
        throw std::runtime_error("the run at the best fit fails: the quick posterior cannot be formed there");
    // The Hessian of -log posterior by central differences.
    std::vector<double> hessian(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double hi = step[i];
        hessian[i * n + i] = -(logPosterior(i, hi, i, 0) - 2 * f0 + logPosterior(i, -hi, i, 0)) / (hi * hi);
        for (std::size_t j = 0; j < i; ++j) {
            const double hj = step[j];
            const double value = -(logPosterior(i, hi, j, hj) - logPosterior(i, hi, j, -hj) -
                                   logPosterior(i, -hi, j, hj) + logPosterior(i, -hi, j, -hj)) /
                                 (4 * hi * hj);
            hessian[i * n + j] = hessian[j * n + i] = value;
        }
    }
    TCholesky hessianFactor;
    if (!Factorise(hessian, n, hessianFactor))
        throw std::runtime_error("the curvature at the best fit is not positive in every direction (a parameter "
                                 "the data do not place): the quick posterior cannot be formed; use IMIS");
    // The covariance: the inverse of the Hessian, column by column.
    TMixtureComponent normal;
    normal.Mean = centre;
    normal.Covariance.assign(n * n, 0.0);
    for (std::size_t col = 0; col < n; ++col) {
        std::vector<double> y(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            double sum = i == col ? 1.0 : 0.0;
            for (std::size_t k = 0; k < i; ++k)
                sum -= hessianFactor.L[i * n + k] * y[k];
            y[i] = sum / hessianFactor.L[i * n + i];
        }
        for (std::size_t i = n; i-- > 0;) {
            double sum = y[i];
            for (std::size_t k = i + 1; k < n; ++k)
                sum -= hessianFactor.L[k * n + i] * normal.Covariance[k * n + col];
            normal.Covariance[i * n + col] = sum / hessianFactor.L[i * n + i];
        }
    }
    if (!Factorise(normal.Covariance, n, normal.Factor))
        throw std::runtime_error("the curvature at the best fit cannot be inverted: use IMIS");

    constexpr int maxTries = 10000;
    for (std::uint64_t r = 0; r < settings.LaplaceDraws; ++r) {
        TPointGenerator generator(settings.Seed, LaplaceStream, r);
        std::vector<double> x(n);
        int tries = 0;
        for (;; ++tries) {
            if (tries == maxTries)
                throw std::runtime_error("the normal at the best fit lies almost wholly outside the bounds: the "
                                         "quick posterior cannot be formed; use IMIS");
            SampleNormal(normal, generator, x);
            bool inside = true;
            for (std::size_t k = 0; k < n; ++k)
                inside = inside && x[k] >= settings.Params[k].Low && x[k] <= settings.Params[k].High;
            if (inside)
                break;
        }
        result.Draws.push_back(std::move(x));
    }
    const double share = 1.0 / static_cast<double>(settings.LaplaceDraws);
    result.DrawWeights.assign(result.Draws.size(), share);
    result.EffectiveSampleSize = static_cast<double>(settings.LaplaceDraws);
    result.MaxWeight = share;
    result.ExpectedUnique = static_cast<double>(settings.LaplaceDraws);
    result.LogMarginalLikelihood = f0 + 0.5 * static_cast<double>(n) * LogTwoPi - 0.5 * hessianFactor.LogDet;
    result.Converged = true;
    if (settings.Parallel.Progress)
        settings.Parallel.Progress(1, 1);
    return result;
}

} // namespace

double LogGamma(double x)
{
    int sign = 0;
    return ::lgamma_r(x, &sign);
}

double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double NormalQuantile(double p)
{
    if (p <= 0)
        return -Infinity;
    if (p >= 1)
        return Infinity;
    const double q = p - 0.5;
    if (std::abs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q *
               (((((((r * 2509.0809287301226727 + 33430.575583588128105) * r + 67265.770927008700853) * r +
                    45921.953931549871457) *
                       r +
                   13731.693765509461125) *
                      r +
                  1971.5909503065514427) *
                     r +
                 133.14166789178437745) *
                    r +
                3.387132872796366608) /
               (((((((r * 5226.495278852545925 + 28729.085735721942674) * r + 39307.89580009271061) * r +
                    21213.794301586595867) *
                       r +
                   5394.1960214247511077) *
                      r +
                  687.1870074920579083) *
                     r +
                 42.313330701600911252) *
                    r +
                1.0);
    }
    double r = q < 0 ? p : 1 - p;
    r = std::sqrt(-std::log(r));
    double value;
    if (r <= 5) {
        r -= 1.6;
        value = (((((((r * 7.7454501427834140764e-4 + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
                     1.27045825245236838258) *
                        r +
                    3.64784832476320460504) *
                       r +
                   5.7694972214606914055) *
                      r +
                  4.6303378461565452959) *
                     r +
                 1.42343711074968357734) /
                (((((((r * 1.05075007164441684324e-9 + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
                     0.14810397642748007459) *
                        r +
                    0.68976733498510000455) *
                       r +
                   1.6763848301838038494) *
                      r +
                  2.05319162663775882187) *
                     r +
                 1.0);
    } else {
        r -= 5;
        value = (((((((r * 2.01033439929228813265e-7 + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
                     0.026532189526576123093) *
                        r +
                    0.29656057182850489123) *
                       r +
                   1.7848265399172913358) *
                      r +
                  5.4637849111641143699) *
                     r +
                 6.6579046435011037772) /
                (((((((r * 2.04426310338993978564e-15 + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
                     7.868691311456132591e-4) *
                        r +
                    0.0148753612908506148525) *
                       r +
                   0.13692988092273580531) *
                      r +
                  0.59983220655588793769) *
                     r +
                 1.0);
    }
    return q < 0 ? -value : value;
}

std::string PriorText(const TPrior& prior)
{
    switch (prior.Kind) {
    case TPriorKind::Uniform:
        return "uniform";
    case TPriorKind::Normal:
        return "normal:" + Shortest(prior.A) + ":" + Shortest(prior.B);
    case TPriorKind::LogNormal:
        return "lognormal:" + Shortest(prior.A) + ":" + Shortest(prior.B);
    case TPriorKind::Beta:
        return "beta:" + Shortest(prior.A) + ":" + Shortest(prior.B);
    }
    return "uniform";
}

TPrior ParsePrior(const std::string& text)
{
    const auto refuse = [&]() -> TPrior {
        throw std::invalid_argument("\"" + text +
                                    "\" is not a prior: give uniform, normal:MEAN:SD, lognormal:MEANLOG:SDLOG or "
                                    "beta:A:B");
    };
    if (text == "uniform")
        return {};
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return refuse();
    const std::string kind = text.substr(0, colon);
    const std::string rest = text.substr(colon + 1);
    const std::size_t second = rest.find(':');
    if (second == std::string::npos)
        return refuse();
    double a = 0, b = 0;
    const auto number = [](const std::string& s, double& v) {
        const char* end = s.data() + s.size();
        const auto r = std::from_chars(s.data(), end, v);
        return !s.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(v);
    };
    if (!number(rest.substr(0, second), a) || !number(rest.substr(second + 1), b))
        return refuse();
    if (kind == "normal")
        return {TPriorKind::Normal, a, b};
    if (kind == "lognormal")
        return {TPriorKind::LogNormal, a, b};
    if (kind == "beta")
        return {TPriorKind::Beta, a, b};
    return refuse();
}

std::string CheckPosteriorParam(const TPosteriorParam& p)
{
    if (!std::isfinite(p.Low) || !std::isfinite(p.High) || !(p.Low < p.High))
        return "the bounds of " + p.Name + " must be finite numbers, the low one below the high one";
    switch (p.Prior.Kind) {
    case TPriorKind::Uniform:
        return {};
    case TPriorKind::Normal:
    case TPriorKind::LogNormal:
        if (!std::isfinite(p.Prior.A) || !(p.Prior.B > 0) || !std::isfinite(p.Prior.B))
            return "the prior of " + p.Name + " needs a finite mean and a spread above 0";
        if (p.Prior.Kind == TPriorKind::LogNormal && !(p.Low > 0))
            return "a lognormal prior of " + p.Name + " needs bounds above 0";
        {
            const TNormalTruncation t = Truncation(p);
            if (!(t.CdfHigh - t.CdfLow > 1e-12))
                return "the prior of " + p.Name + " puts almost nothing inside the bounds " + Shortest(p.Low) + " .. " +
                       Shortest(p.High);
        }
        return {};
    case TPriorKind::Beta:
        if (!(p.Prior.A > 0) || !(p.Prior.B > 0) || !std::isfinite(p.Prior.A) || !std::isfinite(p.Prior.B))
            return "the beta prior of " + p.Name + " needs two shapes above 0";
        return {};
    }
    return {};
}

double PriorLogDensity(const TPosteriorParam& p, double x)
{
    if (!(x >= p.Low && x <= p.High))
        return -Infinity;
    switch (p.Prior.Kind) {
    case TPriorKind::Uniform:
        return -std::log(p.High - p.Low);
    case TPriorKind::Normal:
    case TPriorKind::LogNormal: {
        const TNormalTruncation t = Truncation(p);
        const bool log = p.Prior.Kind == TPriorKind::LogNormal;
        const double y = log ? std::log(x) : x;
        const double z = (y - t.Mean) / t.Sd;
        double value = -0.5 * z * z - std::log(t.Sd) - 0.5 * LogTwoPi - std::log(t.CdfHigh - t.CdfLow);
        if (log)
            value -= y;
        return value;
    }
    case TPriorKind::Beta: {
        const double width = p.High - p.Low;
        const double y = (x - p.Low) / width;
        const double a = p.Prior.A, b = p.Prior.B;
        if ((y == 0 && a < 1) || (y == 1 && b < 1))
            return Infinity;
        const double logBeta = LogGamma(a) + LogGamma(b) - LogGamma(a + b);
        const double ya = y == 0 ? (a == 1 ? 0 : -Infinity) : (a - 1) * std::log(y);
        const double yb = y == 1 ? (b == 1 ? 0 : -Infinity) : (b - 1) * std::log1p(-y);
        return ya + yb - logBeta - std::log(width);
    }
    }
    return -Infinity;
}

double PriorQuantile(const TPosteriorParam& p, double u)
{
    switch (p.Prior.Kind) {
    case TPriorKind::Uniform:
        return std::clamp(p.Low + u * (p.High - p.Low), p.Low, p.High);
    case TPriorKind::Normal:
    case TPriorKind::LogNormal: {
        const TNormalTruncation t = Truncation(p);
        const double y = t.Mean + t.Sd * NormalQuantile(t.CdfLow + u * (t.CdfHigh - t.CdfLow));
        const double x = p.Prior.Kind == TPriorKind::LogNormal ? std::exp(y) : y;
        return std::clamp(x, p.Low, p.High);
    }
    case TPriorKind::Beta: {
        // Bisection on the regularized incomplete beta function.
        double low = 0, high = 1;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (low + high);
            (IncompleteBeta(p.Prior.A, p.Prior.B, mid) < u ? low : high) = mid;
        }
        return std::clamp(p.Low + 0.5 * (low + high) * (p.High - p.Low), p.Low, p.High);
    }
    }
    return p.Low;
}

const char* PosteriorMethodName(TPosteriorMethod method)
{
    return method == TPosteriorMethod::Laplace ? "laplace" : "imis";
}

std::string CheckPosteriorSettings(const TPosteriorSettings& settings)
{
    if (settings.Params.empty())
        return "a posterior needs at least one fitted parameter";
    for (std::size_t k = 0; k < settings.Params.size(); ++k) {
        if (std::string message = CheckPosteriorParam(settings.Params[k]); !message.empty())
            return message;
        for (std::size_t j = 0; j < k; ++j)
            if (settings.Params[j].Name == settings.Params[k].Name)
                return settings.Params[k].Name + " is given twice";
    }
    if (!settings.Optimum.empty() && settings.Optimum.size() != settings.Params.size())
        return "the best fit must give one value per fitted parameter";
    if (settings.Method == TPosteriorMethod::Laplace) {
        if (settings.Optimum.empty())
            return "the quick posterior needs the best fit";
        if (settings.LaplaceDraws == 0)
            return "the number of draws must be at least 1";
        return {};
    }
    const TImisSizes& s = settings.Imis;
    if (s.InitialDraws < 2 || s.StepDraws < 2 || s.Resampled < 1)
        return "the IMIS sizes must be at least 2 prior draws (B0), 2 draws a step (B) and 1 resampled draw (R)";
    if (s.InitialDraws > 10'000'000 || s.StepDraws > 10'000'000 || s.MaxSteps > 10'000 || s.Resampled > 10'000'000)
        return "the IMIS sizes are too large (at most 10,000,000 draws, 10,000 steps)";
    return {};
}

std::string PosteriorWarning(const TPosteriorResult& result)
{
    std::string warning;
    if (result.EffectiveSampleSize < MinTrustedSampleSize)
        warning = "Эффективный размер выборки " + std::to_string(static_cast<long long>(result.EffectiveSampleSize)) +
                  " меньше 200: апостериорному распределению доверять нельзя.";
    if (result.MaxWeight > MaxTrustedWeight) {
        if (!warning.empty())
            warning += ' ';
        warning += "Одна точка несёт " + std::to_string(static_cast<int>(std::lround(result.MaxWeight * 100))) +
                   " % веса (больше 10 %): увеличьте число шагов или выборок.";
    }
    return warning;
}

TPosteriorResult SamplePosterior(const TLogLikelihoodFn& logLikelihood, const TPosteriorSettings& settings)
{
    return SamplePosterior(logLikelihood, {}, settings);
}

TPosteriorResult SamplePosterior(const TLogLikelihoodFn& logLikelihood, const TLogLikelihoodBatchFn& batch,
                                 const TPosteriorSettings& settings)
{
    if (std::string message = CheckPosteriorSettings(settings); !message.empty())
        throw std::invalid_argument(message);
    TPosteriorResult result = settings.Method == TPosteriorMethod::Laplace
                                  ? Laplace(logLikelihood, settings)
                                  : TImis(logLikelihood, batch, settings).Run();
    for (const TPosteriorParam& p : settings.Params)
        result.Names.push_back(p.Name);
    result.Seed = settings.Seed;
    SummarisePosterior(result);
    return result;
}

std::string PosteriorParamList(const TPosteriorResult& result)
{
    std::string names;
    for (const std::string& name : result.Names)
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

TScenarioParams PosteriorDrawParams(const TPosteriorResult& result, const TScenarioParams& base, std::size_t r)
{
    TScenarioParams params = base;
    for (std::size_t k = 0; k < result.Names.size(); ++k)
        for (const TParameterInfo& field : ScenarioParameters)
            if (result.Names[k] == field.Name)
                params.*field.Member = result.Draws[r][k];
    return params;
}
