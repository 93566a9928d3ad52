// Table reader benchmark: generates the shapes that used to take minutes or gigabytes, reads each
// in a process of its own and prints the time and the peak memory (getrusage's ru_maxrss) against
// the goal of four times the file's size plus 64 MiB.
//
//   bench_cds [--quick] [--only TEXT] [DIR]
//                               generate into DIR (default: a folder in /tmp) and read every file
//                               (or those whose file name holds TEXT)
//   bench_cds --read FILE       read one file and print "seconds peak_kib rows status"
#include "cds.h"
#include "colliding_names.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

namespace {

// A binary packet built by hand, little-endian.
struct TPacket {
    std::string b;
    TPacket& U8(unsigned v)
    {
        b += char(v & 0xFF);
        return *this;
    }
    TPacket& U16(unsigned v) { return U8(v).U8(v >> 8); }
    TPacket& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TPacket& Raw(const std::string& s)
    {
        b += s;
        return *this;
    }
    TPacket& Name(const std::string& s) { return U8(unsigned(s.size())).Raw(s); }
    TPacket& Header(unsigned columns, std::uint32_t rows)
    {
        return U32(0xBDE01996u).U16(1).U16(0).U32(24).U16(columns).U32(rows).U32(1).U16(0);
    }
    TPacket& StringField(const std::string& name) { return Name(name).U32(0x00490001).U16(0).U16(0); }
};

void Save(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Row 1 holds values; every later row is a current edit of the row before it with all values
// "not changed", so each row's values sit at the end of a chain as long as the rows before it.
std::string BinaryChain(std::uint32_t rows)
{
    TPacket p;
    p.Header(4, rows);
    for (const char* name : {"A", "B", "C", "D"})
        p.StringField(name);
    p.U16(1).Name("CHANGE_LOG").U32(0x00820004).U32(3 * (rows - 1));
    for (std::uint32_t r = 2; r <= rows; ++r)
        p.U32(r).U32(r - 1).U32(8);
    p.U8(0x01).U8(0x00);
    for (const char* v : {"alpha", "beta", "gamma", "delta"})
        p.Name(v);
    for (std::uint32_t r = 2; r <= rows; ++r)
        p.U8(0x08).U8(0xAA);
    return p.b;
}

std::string XmlChain(std::uint32_t rows)
{
    std::string s = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                    "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"8\"/><FIELD attrname=\"B\" fieldtype=\"i4\"/>"
                    "</FIELDS><PARAMS CHANGE_LOG=\"";
    for (std::uint32_t r = 2; r <= rows; ++r)
        s += std::to_string(r) + ' ' + std::to_string(r - 1) + " 8 ";
    s += "\"/></METADATA><ROWDATA><ROW RowState=\"1\" A=\"alpha\" B=\"7\"/>";
    for (std::uint32_t r = 2; r <= rows; ++r)
        s += "<ROW RowState=\"8\"/>";
    return s + "</ROWDATA></DATAPACKET>";
}

std::string XmlWide(unsigned fields, unsigned rows)
{
    std::string s = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (unsigned f = 0; f < fields; ++f)
        s += "<FIELD attrname=\"F" + std::to_string(f) + "\" fieldtype=\"string\" WIDTH=\"8\"/>";
    s += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (unsigned r = 0; r < rows; ++r) {
        s += "<ROW";
        for (unsigned f = 0; f < fields; ++f)
            s += " F" + std::to_string(f) + "=\"v" + std::to_string(r % 1000) + "\"";
        s += "/>";
    }
    return s + "</ROWDATA></DATAPACKET>";
}

std::string BinaryNulls(std::uint32_t rows)
{
    TPacket p;
    p.Header(1, rows).StringField("A").U16(0);
    p.b.reserve(p.b.size() + 2 * std::size_t(rows));
    for (std::uint32_t r = 0; r < rows; ++r)
        p.U8(0).U8(0x01);
    return p.b;
}

// A table of 10,000 string fields whose names all hash alike; each row gives every field a value,
// in the reverse of the field order.
std::string XmlColliding(unsigned rows)
{
    const std::vector<std::string> names = hg::bench::CollidingNames(10000);
    for (const std::string& name : names)
        if (std::hash<std::string_view>{}(name) != std::hash<std::string_view>{}(names[0]))
            std::fprintf(stderr, "bench_cds: the colliding names do not collide with this library's hash\n");
    std::string s = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const std::string& name : names)
        s += "<FIELD attrname=\"" + name + "\" fieldtype=\"string\" WIDTH=\"2\"/>";
    s += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (unsigned r = 0; r < rows; ++r) {
        s += "<ROW";
        for (std::size_t f = names.size(); f-- > 0;)
            s += " " + names[f] + "=\"" + char('a' + r % 26) + "\"";
        s += "/>";
    }
    return s + "</ROWDATA></DATAPACKET>";
}

// A packet that opens elements and never closes them.
std::string XmlDeep(std::uint64_t bytes)
{
    std::string s = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">";
    s.reserve(std::size_t(bytes) + 64);
    while (s.size() < bytes)
        s += "<a>";
    return s;
}

// Rows of two fields whose attributes are followed by many the table does not define.
std::string XmlIgnored(std::uint64_t attributes, unsigned rows)
{
    std::string s = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                    "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"8\"/><FIELD attrname=\"B\" fieldtype=\"i4\"/>"
                    "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    s.reserve(std::size_t(attributes) * 5 + rows * 32 + 256);
    const std::uint64_t perRow = attributes / rows;
    for (unsigned r = 0; r < rows; ++r) {
        s += "<ROW A=\"x\" B=\"1\"";
        for (std::uint64_t k = 0; k < perRow; ++k)
            s += " z=\"\"";
        s += "/>";
    }
    return s + "</ROWDATA></DATAPACKET>";
}

// Many short strings: about as many values as a file of this size can hold.
std::string BinaryShortStrings(std::uint32_t rows)
{
    TPacket p;
    p.Header(4, rows);
    for (const char* name : {"A", "B", "C", "D"})
        p.StringField(name);
    p.U16(0);
    p.b.reserve(p.b.size() + 14 * std::size_t(rows));
    for (std::uint32_t r = 0; r < rows; ++r) {
        p.U8(0).U8(0);
        for (int f = 0; f < 4; ++f)
            p.U8(2).U8('a' + r % 26).U8('a' + f);
    }
    return p.b;
}

int ReadOne(const char* path)
{
    const auto start = std::chrono::steady_clock::now();
    const hg::cds::TReadResult r = hg::cds::ReadTableFile(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %zu %s\n", seconds, static_cast<long>(usage.ru_maxrss), r.table.RowCount(),
                hg::cds::StatusName(r.status));
    return r ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read")
        return ReadOne(argv[2]);
    bool quick = false;
    std::string only; // --only TEXT: just the shapes whose file name holds TEXT
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "hg_bench_cds";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick")
            quick = true;
        else if (std::string(argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            dir = argv[i];
    }
    std::filesystem::create_directories(dir);

    struct TCase {
        std::string file;
        std::string what;
        std::string (*make)(std::uint64_t);
        std::uint64_t scale;
    };
    const std::uint64_t q = quick ? 8 : 1;
    const std::vector<TCase> cases = {
        {"chain_80k.cds", "binary, 80,000 rows chained, values not changed",
         [](std::uint64_t n) { return BinaryChain(std::uint32_t(n)); }, 80000 / q},
        {"chain_160k.cds", "the same, 160,000 rows", [](std::uint64_t n) { return BinaryChain(std::uint32_t(n)); }, 160000 / q},
        {"chain_14mb.cds", "the same, 1,000,000 rows (14 MB)", [](std::uint64_t n) { return BinaryChain(std::uint32_t(n)); },
         1000000 / q},
        {"chain_80k.xml", "XML, 80,000 rows chained the same way", [](std::uint64_t n) { return XmlChain(std::uint32_t(n)); },
         80000 / q},
        {"chain_1m.xml", "XML, 1,000,000 rows chained", [](std::uint64_t n) { return XmlChain(std::uint32_t(n)); }, 1000000 / q},
        {"wide.xml", "XML, 60,000 fields x 139 rows", [](std::uint64_t n) { return XmlWide(60000, unsigned(n)); }, 139 / q},
        {"nulls.cds", "binary, 8,000,000 NULL values (16 MB)", [](std::uint64_t n) { return BinaryNulls(std::uint32_t(n)); },
         8000000 / q},
        {"ignored.xml", "XML, 50,000,000 attributes of no field in 500 rows",
         [](std::uint64_t n) { return XmlIgnored(n, 500); }, 50000000 / q},
        {"short.cds", "binary, 18,000,000 rows x 4 fields of 2-byte strings", [](std::uint64_t n) {
             return BinaryShortStrings(std::uint32_t(n)); }, 18000000 / q},
        {"collide.xml", "XML, 10,000 field names of one hash x 50 rows", [](std::uint64_t n) {
             return XmlColliding(unsigned(n)); }, 50 / q},
        {"deep.xml", "XML, 85 MB of elements never closed", [](std::uint64_t n) { return XmlDeep(n); },
         85000000 / q},
    };
    std::printf("%-56s %10s %9s %10s %10s %s\n", "shape", "file MiB", "read s", "peak MiB", "goal MiB", "rows / status");
    for (const TCase& c : cases) {
        if (c.file.find(only) == std::string::npos)
            continue;
        const std::filesystem::path path = dir / c.file;
        Save(path, c.make(c.scale));
        const double mib = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
        const std::string command = "\"" + std::string(argv[0]) + "\" --read \"" + path.string() + "\"";
        std::FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        long peakKib = 0;
        std::size_t rows = 0;
        char status[32] = "?";
        if (!pipe || std::fscanf(pipe, "%lf %ld %zu %31s", &seconds, &peakKib, &rows, status) != 4)
            std::printf("%-56s reading failed\n", c.what.c_str());
        else
            std::printf("%-56s %10.1f %9.3f %10.1f %10.1f %zu %s\n", c.what.c_str(), mib, seconds, peakKib / 1024.0,
                        4 * mib + 64, rows, status);
        if (pipe)
            pclose(pipe);
        std::fflush(stdout);
        std::filesystem::remove(path);
    }
    return 0;
}
