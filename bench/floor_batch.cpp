// The floor of a batch command: the file work of `lumpix convert -t FMT` or
// `lumpix fix` with the same threads and no decoding. Each thread takes the
// next input from one shared counter, reads it whole, writes as many bytes as
// lumpix's output has to a temporary beside the output and renames it there
// (for fix, after moving the old file to NAME.bak).
//   bench_floor_batch [-j N] [-s BYTES] [-d DIR -e EXT | -b] FILE...
// -s: the output's size (0: the input's); -d/-e: outputs DIR/NAME.EXT; -b: in place, with a backup.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct settings {
    int jobs = 1;
    long size = 0;
    const char* dir = nullptr;
    const char* ext = nullptr;
    bool backup = false;
    std::vector<const char*> files;
};

std::string output_of(const settings& s, const std::string& in) {
    if (!s.dir) return in;
    std::size_t slash = in.rfind('/');
    std::string base = slash == std::string::npos ? in : in.substr(slash + 1);
    return std::string(s.dir) + "/" + base.substr(0, base.rfind('.')) + "." + s.ext;
}

bool one(const settings& s, const char* in, std::vector<char>& data) {
    int fd = open(in, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    data.resize(static_cast<std::size_t>(st.st_size));
    bool whole = read(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    const std::string out = output_of(s, in);
    const std::size_t size = s.size ? static_cast<std::size_t>(s.size) : data.size();
    data.resize(size);
    std::string temp = out.substr(0, out.rfind('/') + 1) + ".floor-XXXXXX";
    fd = mkstemp(temp.data());
    if (!whole || fd < 0) return false;
    bool ok = write(fd, data.data(), size) == static_cast<ssize_t>(size);
    ok = close(fd) == 0 && ok;
    if (ok && s.backup) ok = rename(out.c_str(), (out + ".bak").c_str()) == 0;
    return ok && rename(temp.c_str(), out.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    settings s;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "-j") == 0 && i + 1 < argc)
            s.jobs = std::atoi(argv[++i]);
        else if (std::strcmp(a, "-s") == 0 && i + 1 < argc)
            s.size = std::atol(argv[++i]);
        else if (std::strcmp(a, "-d") == 0 && i + 1 < argc)
            s.dir = argv[++i];
        else if (std::strcmp(a, "-e") == 0 && i + 1 < argc)
            s.ext = argv[++i];
        else if (std::strcmp(a, "-b") == 0)
            s.backup = true;
        else
            s.files.push_back(a);
    }
    if (s.dir && !s.ext) return 2;
    if (s.dir) mkdir(s.dir, 0777);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::vector<char> data;
        for (std::size_t i; (i = next.fetch_add(1)) < s.files.size();)
            if (!one(s, s.files[i], data)) failed = true;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < s.jobs; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failed) std::fputs("bench_floor_batch: a file failed\n", stderr);
    return failed ? 1 : 0;
}
