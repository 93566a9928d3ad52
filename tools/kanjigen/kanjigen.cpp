// kanjigen: turns KANJIDIC (EDRDG's kanji file as Debian's kanjidic package ships it, EUC-JP)
// into a C++ source with each kanji's readings, for korokoro's romaji. It needs nothing but the
// standard library, so that a cross build can compile it for the build machine.
//   kanjigen /usr/share/edict/kanjidic kanjireadings.cpp
// Each KANJIDIC line is "KANJI JIS Uxxxx codes... on kun [T1 nanori...] [T2 ...] {meanings}":
// the on readings are katakana, the kun readings hiragana with "." before the okurigana and "-"
// marking a prefix or suffix, and the readings after "T1" are those used in names. Readings are
// written out in hiragana, "." kept, "-" dropped; the radical names after "T2" are left out.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TEntry {
    char32_t kanji = 0;
    std::vector<std::string> on, kun, nanori; // UTF-8 hiragana
};

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

enum class TKind { None, On, Kun };

// A reading token in EUC-JP as hiragana in UTF-8: hiragana (row 0xA4) stays, katakana (row 0xA5)
// becomes hiragana, "." stays, "-" goes. Anything else makes it no reading (TKind::None).
TKind Reading(const std::string& token, std::string& out)
{
    out.clear();
    TKind kind = TKind::None;
    for (std::size_t i = 0; i < token.size();) {
        const auto b = static_cast<unsigned char>(token[i]);
        if (b == '.' || b == '-') {
            if (b == '.')
                out += '.';
            ++i;
            continue;
        }
        if (i + 1 >= token.size())
            return TKind::None;
        const auto t = static_cast<unsigned char>(token[i + 1]);
        if ((b != 0xA4 && b != 0xA5) || t < 0xA1 || t > 0xF6 || (b == 0xA4 && t > 0xF3))
            return TKind::None;
        kind = b == 0xA5 ? TKind::On : TKind::Kun;
        AppendUtf8(out, static_cast<char32_t>(0x3041 + (t - 0xA1)));
        i += 2;
    }
    return out.empty() || out.front() == '.' ? TKind::None : kind;
}

void AddOnce(std::vector<std::string>& list, const std::string& reading)
{
    if (std::find(list.begin(), list.end(), reading) == list.end())
        list.push_back(reading);
}

std::string Literal(const std::vector<std::string>& readings)
{
    std::string out = "U\"";
    for (std::size_t i = 0; i < readings.size(); ++i)
        out += (i ? " " : "") + readings[i];
    return out + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: kanjigen KANJIDIC OUTPUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "kanjigen: cannot read " << argv[1] << " (Debian package kanjidic)\n";
        return 1;
    }
    std::vector<TEntry> entries;
    std::string line;
    std::size_t lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string token;
        fields >> token; // the kanji in EUC-JP; its code point comes from the U field
        TEntry e;
        int section = 0; // 0 before T1, 1 names (T1), 2 radical names (T2)
        std::string reading;
        while (fields >> token && token[0] != '{') {
            if (token.size() > 1 && token[0] == 'U' && !e.kanji) {
                e.kanji = static_cast<char32_t>(std::stoul(token.substr(1), nullptr, 16));
            } else if (token == "T1" || token == "T2") {
                section = token[1] - '0';
            } else if (section != 2) {
                const TKind kind = Reading(token, reading);
                if (kind == TKind::None)
                    continue;
                AddOnce(section == 1 ? e.nanori : kind == TKind::On ? e.on : e.kun, reading);
            }
        }
        if (!e.kanji) {
            std::cerr << "kanjigen: " << argv[1] << " line " << lineNo << " has no code point (U field)\n";
            return 1;
        }
        entries.push_back(std::move(e));
    }
    if (entries.size() < 1000) {
        std::cerr << "kanjigen: " << argv[1] << " holds only " << entries.size() << " kanji; is it KANJIDIC?\n";
        return 1;
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.kanji < b.kanji; });

    std::ostringstream out;
    out << "// Generated by kanjigen from " << argv[1] << " (KANJIDIC, (C) the Electronic Dictionary\n"
        << "// Research and Development Group, CC BY-SA 3.0). Do not edit.\n"
        << "#include \"kanjireadings.h\"\n\nnamespace hg::cli {\n\nnamespace {\n\n"
        << "constexpr TKanjiReadings kReadings[] = {\n";
    for (const TEntry& e : entries) {
        std::string kanji;
        AppendUtf8(kanji, e.kanji);
        out << "    {U'" << kanji << "', " << Literal(e.on) << ", " << Literal(e.kun) << ", " << Literal(e.nanori) << "},\n";
    }
    out << "};\n\n} // namespace\n\nstd::span<const TKanjiReadings> KanjiReadings() { return kReadings; }\n\n"
        << "} // namespace hg::cli\n";

    // Written through a temporary file, so that a failed run leaves no half source behind.
    const std::string target = argv[2];
    const std::string temporary = target + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush()) {
            std::cerr << "kanjigen: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << "kanjigen: cannot write " << target << "\n";
        return 1;
    }
    return 0;
}
