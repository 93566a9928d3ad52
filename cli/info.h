// The --info text: the tables, their fields, the pair period and the runs without a repeat.
#pragma once

#include "options.h"
#include "sequence.h"
#include "tables.h"

#include <string>

namespace hg::cli {

struct TInfoFacts {
    const TTable& sei;
    const TTable& mei;
    std::int32_t surnames, givenNames; // walked records (given names of the asked gender)
    std::string genderUtf8;            // the asked gender, empty for any
    const TStart* start;               // the start from --seed or --start, or none
};

// UTF-8, one fact a line.
std::string InfoText(const TOptions& o, const TInfoFacts& facts);

} // namespace hg::cli
