#pragma once
// What the model-run fuzz targets share: the workspace over the data folder's
// registered history, and one parameter's value read from the input. A selector byte and up to eight value bytes give the preset value, a
// raw double (NaN, infinities and denormals included), a scaled preset value,
// a special value or a small integer.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "fuzz_check.h"
#include "model/datafile.h"
#include "model/presets.h"

// The constants of the presets and the shipped history; the period is the target's.
inline TModelWorkspace& FuzzWorkspace()
{
    static TModelWorkspace workspace;
    return workspace;
}

inline void LoadFuzzWorkspace()
{
    TModelWorkspace& w = FuzzWorkspace();
    ApplyPreset(w, TPreset::Baseline);
    ApplyPreset(w, TPreset::UserDefined);
    LoadDataFile(VELMORA_SOURCE_DIR "/data/HIV_DrugUsers.txt", w.DrugUsersData, '.');
    LoadDataFile(VELMORA_SOURCE_DIR "/data/HIV_NonDrugUsers.txt", w.NonDrugUsersData, '.');
}

inline constexpr double Specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      0.0,
                                      -0.0,
                                      DBL_MAX,
                                      -DBL_MAX,
                                      DBL_MIN,
                                      std::numeric_limits<double>::denorm_min(),
                                      1e-300,
                                      1e300,
                                      -1.0,
                                      100.0,
                                      1e6,
                                      -100.0,
                                      1e-9};

inline double Parameter(TBytes& bytes, double preset)
{
    if (bytes.Empty())
        return preset;
    switch (bytes.Take(1) % 6) {
    case 0:
        return preset;
    case 1: {
        const std::uint64_t bits = bytes.Take(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 2:
        return preset * (static_cast<double>(bytes.Take(1)) / 64.0);
    case 3:
        return Specials[bytes.Take(1) % std::size(Specials)];
    case 4:
        return static_cast<double>(static_cast<std::int16_t>(bytes.Take(2)));
    default:
        return (preset == 0 ? 1.0 : preset) * std::pow(10.0, static_cast<int>(bytes.Take(1) % 41) - 20);
    }
}
