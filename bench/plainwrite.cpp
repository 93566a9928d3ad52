// The floor for korokoro's benchmark: a plain buffered write loop (256 KiB fwrite) that writes
// as many bytes as IN holds, repeating IN's first 256 KiB, so that it costs nothing to make the
// bytes and nothing to read them.
#include <cstdio>
#include <sys/stat.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: hg_plainwrite IN OUT\n");
        return 2;
    }
    struct stat st {};
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in || stat(argv[1], &st) != 0)
        return 1;
    std::vector<char> block(256 * 1024);
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    std::fclose(in);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || got == 0)
        return 1;
    std::vector<char> buffer(256 * 1024);
    if (std::setvbuf(out, buffer.data(), _IOFBF, buffer.size()) != 0)
        return 1;
    for (auto left = static_cast<unsigned long long>(st.st_size); left > 0;) {
        const std::size_t n = left < got ? static_cast<std::size_t>(left) : got;
        if (std::fwrite(block.data(), 1, n, out) != n)
            return 1;
        left -= n;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
