// cdstool: reads, writes and builds the name tables without the platform that made the format.
//
//   cdstool dump [--codepage N] FILE.cds
//                                     the table as tab-separated UTF-8 text on standard output
//   cdstool build IN.tsv OUT.cds      the reverse (the text format is described in tsv.h)
//   cdstool tables IPADIC JUMAN ENAMDICT OUTDIR
//                                     SEI.cds and MEI.cds from mecab-ipadic, juman-dic and ENAMDICT
#include "cds.h"
#include "cp932.h"
#include "decimal.h"
#include "file.h"
#include "nametables.h"
#include "pathtext.h"
#include "process.h"
#include "tsv.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef HG_VERSION
#define HG_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  cdstool dump [--codepage N] FILE.cds\n"
    "                                  write the table as tab-separated UTF-8 text to standard output;\n"
    "                                  N is the code page of its text (default 932; e.g. 1252 for a\n"
    "                                  Western European table); UTF-8 XML and wide strings need none\n"
    "  cdstool build IN.tsv OUT.cds    write a binary table from such text\n"
    "  cdstool tables IPADIC JUMAN ENAMDICT OUTDIR\n"
    "                                  build SEI.cds and MEI.cds from IPADIC/Noun.name.csv (mecab-ipadic),\n"
    "                                  JUMAN/dic/Noun.koyuu.dic (juman-dic) and the file ENAMDICT;\n"
    "                                  on Debian: /usr/share/mecab/dic/ipadic /usr/share/juman\n"
    "                                  /usr/share/edict/enamdict\n"
    "\n"
    "Text form: the first line names the fields, \"name:string(W)\", \"name:string\" (width of the\n"
    "longest value) or \"name:int32\"; then one line per row, cells separated by tabs. A cell that is\n"
    "exactly \\N is NULL, an empty cell is the empty string; \\\\ \\t \\n \\r stand for a backslash,\n"
    "a tab, a line feed and a carriage return. Text is UTF-8 and stored in code page 932.\n"
    "Dumps also show fields of other types (\"name:int16\", \"name:widestring\", \"name:other\"), with\n"
    "their values as text; such fields cannot be built back.\n";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A message (UTF-8) on standard error: a Windows console takes it as Unicode, anything else gets
// the bytes. Paths in messages are path bytes, UTF-8 on Windows.
void Message(const std::string& utf8)
{
    std::fflush(stderr);
    if (hg::base::IsConsole(2))
        (void)hg::base::WriteConsoleText(2, utf8);
    else
        std::fputs(utf8.c_str(), stderr);
}

// A whole input file; a pipe or a device is read to its end.
std::vector<char> ReadFile(const std::string& path)
{
    const hg::base::TFileContents file = hg::base::ReadWholeFile(path, hg::cds::kMaxFileSize, false);
    switch (file.status) {
    case hg::base::TReadStatus::Ok: return std::vector<char>(file.bytes.begin(), file.bytes.end());
    case hg::base::TReadStatus::TooLarge:
        throw Failure(path + ": larger than " + std::to_string(hg::cds::kMaxFileSize) + " bytes");
    case hg::base::TReadStatus::Folder: throw Failure(path + ": a folder, not a file");
    case hg::base::TReadStatus::NoMemory: throw Failure(path + ": not enough memory to read it");
    default: break;
    }
    throw Failure(path + ": " + (file.error ? std::strerror(file.error) : "reading failed"));
}

void WriteFile(const std::string& path, const void* data, std::size_t size)
{
    if (const int err = hg::base::WriteWholeFile(path, std::string_view(static_cast<const char*>(data), size)))
        throw Failure(path + ": " + std::strerror(err));
}

void WriteTable(const std::string& path, const hg::cds::TableData& table)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes = hg::cds::WriteBinary(table);
    } catch (const std::invalid_argument& e) {
        throw Failure(path + ": " + hg::base::cp932::ToUtf8Lossy(e.what()));
    }
    WriteFile(path, bytes.data(), bytes.size());
}

int Dump(const std::string& path, int codePage)
{
    const hg::cds::ReadResult result = hg::cds::ReadTableFile(path);
    if (!result)
        throw Failure(path + ": " + hg::base::cp932::ToUtf8Lossy(result.Description()));
    // The text of a UTF-8 XML table is code page 932 once read, whatever the option says.
    const int textCodePage = result.form == hg::cds::TableForm::XmlUtf8 ? 932 : codePage;
    std::vector<std::string> warnings;
    std::string text;
    try {
        text = hg::tools::TableToTsv(result.table, warnings, textCodePage);
    } catch (const std::invalid_argument& e) {
        throw Failure(e.what());
    }
    if (result.replacedCount != 0) {
        std::string where;
        for (const hg::cds::ValuePosition& at : result.replaced) {
            where += where.empty() ? " (" : ", ";
            if (at.row == hg::cds::ValuePosition::kName)
                where += "name of field " + std::to_string(at.field + 1);
            else
                where += "row " + std::to_string(at.row + 1) + " field " + std::to_string(at.field + 1);
        }
        if (!where.empty())
            where += result.replaced.size() < result.replacedCount ? ", ...)" : ")";
        Message("cdstool: " + path + ": " + std::to_string(result.replacedCount) +
                " value(s) held characters that code page 932 lacks, read as \"?\"" + where + "\n");
    }
    for (const std::string& w : warnings)
        Message("cdstool: " + path + ": " + w + "\n");
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw Failure("writing to standard output failed");
    return 0;
}

int Build(const std::string& in, const std::string& out)
{
    const std::vector<char> text = ReadFile(in);
    hg::cds::TableData table;
    try {
        table = hg::tools::TsvToTable(std::string_view(text.data(), text.size()));
    } catch (const std::runtime_error& e) {
        throw Failure(in + ": " + e.what());
    }
    WriteTable(out, table);
    std::printf("%s: %zu fields, %zu rows\n", out.c_str(), table.fields.size(), table.rows.size());
    return 0;
}

int Tables(const std::string& ipadicDir, const std::string& jumanDir, const std::string& enamdictPath,
           const std::string& outDir)
{
    using hg::base::pathtext::Join;
    const std::string csvPath = Join(ipadicDir, "Noun.name.csv");
    const std::string jumanPath = Join(Join(jumanDir, "dic"), "Noun.koyuu.dic");
    const std::vector<char> csv = ReadFile(csvPath);
    const std::vector<char> juman = ReadFile(jumanPath);
    const std::vector<char> enamdict = ReadFile(enamdictPath);
    hg::tools::NameTables tables;
    try {
        tables = hg::tools::BuildNameTables(std::string_view(csv.data(), csv.size()),
                                            std::string_view(juman.data(), juman.size()),
                                            std::string_view(enamdict.data(), enamdict.size()));
    } catch (const std::runtime_error& e) {
        throw Failure(std::string(e.what()) + " (reading " + csvPath + ", " + jumanPath + ", " + enamdictPath + ")");
    }
    WriteTable(Join(outDir, "SEI.cds"), tables.sei);
    WriteTable(Join(outDir, "MEI.cds"), tables.mei);
    const hg::tools::RepeatFigures& f = tables.figures;
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("surnames:    %zu written names, %zu ranked by juman-dic; S = %llu\n", tables.surnameCandidates,
                tables.rankedSurnames, u(f.s));
    std::printf("given names: %zu written names, %zu ranked by juman-dic; G = %llu, %zu with a gender\n",
                tables.givenCandidates, tables.rankedGivenNames, u(f.g), tables.givenWithGender);
    std::printf("P = (S+1)(G+1) = %llu, d = %llu: a name with a last record repeats after d-1 = %llu or P-d = %llu "
                "names at the soonest (the longest run is %llu)\n",
                u(f.p), u(f.d), u(f.d - 1), u(f.p - f.d), u(hg::tools::kLongestRun));
    if (!tables.jumanSkipped.empty()) {
        std::printf("juman-dic ranked names the tables cannot hold (%zu):", tables.jumanSkipped.size());
        for (const std::string& name : tables.jumanSkipped)
            std::printf(" %s", name.c_str());
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Windows: the wide command line as UTF-8, so that a path works whatever the code page.
    const std::vector<std::string> args = hg::base::ProcessArguments(argc, argv);
    try {
        if (args.size() == 2 && args[0] == "dump")
            return Dump(args[1], 932);
        if (args.size() == 4 && args[0] == "dump" && args[1] == "--codepage") {
            const auto codePage = hg::base::ParseDecimal(args[2], 0, 99999, {.minusSign = false});
            if (!codePage || args[2].size() > 5)
                throw Failure("--codepage takes a code page number, such as 932 or 1252");
            return Dump(args[3], static_cast<int>(*codePage));
        }
        if (args.size() == 3 && args[0] == "build")
            return Build(args[1], args[2]);
        if (args.size() == 5 && args[0] == "tables")
            return Tables(args[1], args[2], args[3], args[4]);
        if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help"))
            return std::fputs(kUsage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
        if (args.size() == 1 && (args[0] == "-V" || args[0] == "--version"))
            return std::printf("cdstool (Hanagumo) %s\n", HG_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
        // One line, as a usage error of any command-line program.
        if (args.empty())
            Message("cdstool: a command is missing: dump, build or tables (cdstool --help shows their use)\n");
        else if (args[0] == "dump" || args[0] == "build" || args[0] == "tables")
            Message("cdstool: " + args[0] + ": wrong arguments (cdstool --help shows their use)\n");
        else
            Message("cdstool: unknown command or option '" + args[0] + "' (cdstool --help lists them)\n");
        return 2;
    } catch (const Failure& e) {
        Message(std::string("cdstool: ") + e.what() + "\n");
    } catch (const std::exception& e) {
        Message(std::string("cdstool: ") + e.what() + "\n");
    }
    return 1;
}
