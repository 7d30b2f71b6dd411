// The whole-scenario (.vsc) reader and writer. Any bytes are either refused,
// with a reason, or read; what is read is written and must read back equal
// (every parameter and every knot of a path with its sign, as the same
// double), and writing that again
// gives the same text.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/parameters.h"
#include "scenario/scenariodoc.h"

namespace {

void CheckSameParameters(const TScenarioDoc& a, const TScenarioDoc& b)
{
    for (const TParameterInfo& field : ScenarioParameters) {
        const double x = a.Params.*field.Member, y = b.Params.*field.Member;
        FUZZ_CHECK(x == y && std::signbit(x) == std::signbit(y), "%s was %.17g, read back %.17g", field.Name, x, y);
        const TParamPath* p = a.Params.Paths.Find(field.Member);
        const TParamPath* q = b.Params.Paths.Find(field.Member);
        FUZZ_CHECK(!p == !q, "%s lost or gained its path", field.Name);
        for (std::size_t i = 0; p && q && i < p->Knots.size() && i < q->Knots.size(); ++i) {
            const double v = p->Knots[i].Value, w = q->Knots[i].Value;
            FUZZ_CHECK(v == w && std::signbit(v) == std::signbit(w), "%s knot %zu was %.17g, read back %.17g",
                       field.Name, i + 1, v, w);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TScenarioDocReading reading = ReadScenarioDoc(bytes);
    if (const auto* error = std::get_if<TScenarioDocError>(&reading)) {
        FUZZ_CHECK(!error->Problem.empty(), "a refusal without a reason (key \"%s\")", error->Key.c_str());
        return 0;
    }
    const TScenarioDoc& doc = std::get<TScenarioDoc>(reading);
    const std::string written = WriteScenarioDoc(doc);
    const TScenarioDocReading again = ReadScenarioDoc(written);
    const auto* error = std::get_if<TScenarioDocError>(&again);
    FUZZ_CHECK(!error, "a written file was refused: %s: %s\n%s", error ? error->Key.c_str() : "",
               error ? error->Problem.c_str() : "", written.c_str());
    const TScenarioDoc& back = std::get<TScenarioDoc>(again);
    FUZZ_CHECK(back == doc, "a written file read back different:\n%s", written.c_str());
    CheckSameParameters(doc, back);
    FUZZ_CHECK(WriteScenarioDoc(back) == written, "writing what was read back gave other text:\n%s", written.c_str());
    return 0;
}
