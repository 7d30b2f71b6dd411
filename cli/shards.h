#pragma once
// Shards of an ensemble: the identity line a shard's --runs-csv file starts
// with, the shard of a Slurm array task (--shard auto), and the merge of the
// shards' files into the whole ensemble's file (--merge-shards).
#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "analysis/posterior.h"
#include "cli/options.h"
#include "model/workspace.h"

// What decides an ensemble's runs, and which slice of them a file holds. Its
// line: "# velmora-cli ensemble; KEY=VALUE; ...; shard=K/M", the ensemble's
// fields in a fixed order (version, runs, seed, sampling, vary, period,
// scenario-sha256 and each data file's SHA-256), the shard last.
struct TShardIdentity {
    std::vector<std::pair<QString, QString>> Fields; // the ensemble's, without the shard
    std::uint64_t Runs = 0;                          // the value of "runs"
    std::uint64_t Index = 1, Count = 1;              // shard K of M
};

// The identity of the ensemble the options make over ws; base is the
// scenario's parameters as run (after a fit), drawn the posterior the runs
// take their draws from (nullptr for none).
TShardIdentity EnsembleIdentity(const TCliEnsemble& ensemble, const TModelWorkspace& ws, const TScenarioParams& base,
                                const TPosteriorResult* drawn, const QDir& dataDir);

// The identity's line, with its line end.
std::string ShardIdentityLine(const TShardIdentity& identity);

// The identity a line gives; nullopt when it is not an identity line.
std::optional<TShardIdentity> ParseShardIdentity(const QByteArray& line);

// --shard auto: K and M of this task of a Slurm array job, from
// SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT (and
// SLURM_ARRAY_TASK_STEP, SLURM_ARRAY_TASK_MAX where set), for an ensemble of
// runs runs. source then says where they came from; otherwise the message
// names the variables looked for.
std::optional<QString> ShardOfSlurmArray(const QProcessEnvironment& environment, std::uint64_t runs, std::uint64_t& k,
                                         std::uint64_t& m, QString& source);

// --merge-shards: the parts, shards of one ensemble that cover its runs once
// each in shard order, written into out as the whole ensemble's file (the
// identity with shard 1/1, the header, every row in run order), atomically.
// A part of another ensemble, a shard missing, repeated or out of order, or a
// part that is not whole is refused with a message naming the part, and out
// stays as it was. Returns a TCliExit status.
int MergeShards(const QString& out, const QStringList& parts, std::ostream& summary, std::ostream& err);
