// korokoro's command line.
#pragma once

#include "kana.h"
#include "sequence.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hg::cli {

// comma .. reading are the window's layouts 0 .. 3, by the same numbers.
enum class TLayout { Comma = 0, Tab = 1, Kanji = 2, Reading = 3, Csv, Jsonl };
enum class TEncoding { Cp932, Utf8, Utf8Bom };
enum class TGender { Any, Male, Female };

struct TOptions {
    std::int32_t count = 10;
    TLayout layout = TLayout::Comma;
    bool header = false;
    TKana kana = TKana::Hiragana;
    std::optional<TEncoding> encoding; // none: by the locale (jsonl: UTF-8 always)
    std::optional<bool> crlf;          // none: by the locale
    std::optional<std::string> output; // a path as the system takes it; none: standard output
    bool append = false;
    bool force = false;
    std::optional<std::string> tablesDir;
    std::optional<std::uint64_t> seed;
    std::optional<TStart> start;
    std::uint64_t skip = 0; // names of the sequence left out before the first one written
    TGender gender = TGender::Any;
    bool common = false;
    bool info = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct TParsedOptions {
    TOptions options;
    std::string error; // one line, UTF-8, naming the option and what it accepts; empty when fine
};

// The arguments after the program name.
TParsedOptions ParseOptions(const std::vector<std::string>& args);

// The --help text (UTF-8).
std::string HelpText();

} // namespace hg::cli
