// A small seeded mutation fuzzer for the LLVMFuzzerTestOneInput entry points,
// used where no fuzzing engine is installed and to replay corpora as tests. In
// the sanitizer build it is guided by edge coverage: a mutant that reaches a new
// edge, or an edge a new number of times, joins the corpus.
//
//   fuzz-<target> FILE|FOLDER...                 runs every input once
//   fuzz-<target> --seconds N [--runs N] [--seed N] [--max-length N]
//                 [--timeout S] [--findings DIR] FOLDER...
//       mutates the inputs of the folders for N seconds (or N runs); an input
//       that crashes, trips a sanitizer or runs past the timeout is written to
//       DIR (default: the current folder) before the process ends.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());
// Filled by the sanitizer build's coverage callback; absent elsewhere.
extern "C" __attribute__((weak)) unsigned char corvane_coverage_map[1 << 16];

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Options
{
    double seconds = 0;
    long long runs = 0;
    unsigned seed = 0;
    size_t maxLength = 16 * 1024;
    unsigned timeout = 0; // seconds; 1 when mutating, 60 when replaying (a busy machine is no hang)
    std::string findings = ".";
    std::vector<std::string> paths;
};

// What the death and alarm handlers save; set before every run.
const uint8_t *g_current = nullptr;
size_t g_currentSize = 0;
char g_findingPath[4096] = {};

void saveCurrentInput()
{
    if (!g_current)
        return;
    if (!g_findingPath[0]) { // replaying: the input's name was printed before it ran
        static const char note[] = "\nfuzz: the input above failed\n";
        [[maybe_unused]] auto n = ::write(STDERR_FILENO, note, sizeof note - 1);
        return;
    }
    const int fd = ::open(g_findingPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    size_t written = 0;
    while (written < g_currentSize) {
        const ssize_t n = ::write(fd, g_current + written, g_currentSize - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    ::close(fd);
    static const char note[] = "\nfuzz: input saved to ";
    [[maybe_unused]] auto a = ::write(STDERR_FILENO, note, sizeof note - 1);
    [[maybe_unused]] auto b = ::write(STDERR_FILENO, g_findingPath, strlen(g_findingPath));
    [[maybe_unused]] auto c = ::write(STDERR_FILENO, "\n", 1);
}

void onFatalSignal(int signal)
{
    if (signal == SIGALRM) {
        static const char note[] = "\nfuzz: an input ran past the timeout\n";
        [[maybe_unused]] auto n = ::write(STDERR_FILENO, note, sizeof note - 1);
    }
    saveCurrentInput();
    ::signal(SIGABRT, SIG_DFL);
    ::_exit(70);
}

bool readFile(const fs::path &path, Bytes &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

std::vector<Bytes> loadInputs(const std::vector<std::string> &paths, std::vector<std::string> *names)
{
    std::vector<fs::path> files;
    for (const std::string &path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const auto &entry : fs::recursive_directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (fs::exists(path, error)) {
            files.emplace_back(path);
        } else {
            std::fprintf(stderr, "fuzz: no such input: %s\n", path.c_str());
            std::exit(2);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Bytes> inputs;
    for (const fs::path &file : files) {
        Bytes bytes;
        if (!readFile(file, bytes)) {
            std::fprintf(stderr, "fuzz: cannot read %s\n", file.c_str());
            std::exit(2);
        }
        inputs.push_back(std::move(bytes));
        if (names)
            names->push_back(file.string());
    }
    return inputs;
}

void runOne(const Bytes &input, unsigned timeout)
{
    g_current = input.data();
    g_currentSize = input.size();
    ::alarm(timeout);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ::alarm(0);
    g_current = nullptr; // a leak report at exit blames no input
}

// Which edges ran, and how often in AFL's buckets (1, 2, 3, 4-7, 8-15, 16-31, 32-127, 128+).
class Coverage
{
public:
    static bool available() { return corvane_coverage_map != nullptr; }

    void clear() { std::memset(corvane_coverage_map, 0, kSize); }

    // Takes in the last run's edges; true when any was new.
    bool merge()
    {
        bool fresh = false;
        for (size_t i = 0; i < kSize; ++i) {
            const uint8_t count = corvane_coverage_map[i];
            if (count == 0)
                continue;
            const uint8_t bucket = count == 1 ? 1 : count == 2 ? 2 : count == 3 ? 4 : count < 8 ? 8
                                 : count < 16 ? 16 : count < 32 ? 32 : count < 128 ? 64 : 128;
            if ((m_seen[i] | bucket) != m_seen[i]) {
                m_edges += m_seen[i] == 0;
                m_seen[i] |= bucket;
                fresh = true;
            }
        }
        return fresh;
    }

    size_t edges() const { return m_edges; }

private:
    static constexpr size_t kSize = 1 << 16;
    std::vector<uint8_t> m_seen = std::vector<uint8_t>(kSize);
    size_t m_edges = 0;
};

class Mutator
{
public:
    Mutator(unsigned seed, size_t maxLength, const std::vector<Bytes> &corpus)
        : m_random(seed), m_maxLength(maxLength), m_corpus(corpus)
    {
    }

    Bytes next()
    {
        Bytes data = m_corpus[below(m_corpus.size())];
        const size_t steps = 1 + below(8);
        for (size_t i = 0; i < steps; ++i)
            mutate(data);
        if (data.size() > m_maxLength)
            data.resize(m_maxLength);
        return data;
    }

private:
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    // A piece of some corpus input: real keywords, separators and escapes
    // recombine far more often than random bytes would form them.
    Bytes pieceOfCorpus()
    {
        const Bytes &source = m_corpus[below(m_corpus.size())];
        if (source.empty())
            return {};
        const size_t from = below(source.size());
        const size_t length = 1 + below(std::min<size_t>(64, source.size() - from));
        return Bytes(source.begin() + from, source.begin() + from + length);
    }

    void mutate(Bytes &data)
    {
        static constexpr uint8_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, '\n', '\r', '\t', ' ', 0x1b,
                                                  0x07, 0x1f, ';', ':', '"', '\\', '[', ']', '{', '}',
                                                  '-', '+', '0', '9', 0xc3, 0xe2, 0xf0, 0x9c};
        const size_t at = below(data.size() + 1);
        switch (below(8)) {
        case 0: // flip a bit
            if (!data.empty())
                data[below(data.size())] ^= uint8_t(1u << below(8));
            break;
        case 1: // an interesting byte over another
            if (!data.empty())
                data[below(data.size())] = interesting[below(std::size(interesting))];
            break;
        case 2: // a few random bytes in
            for (size_t n = 1 + below(4); n > 0; --n)
                data.insert(data.begin() + at, uint8_t(below(256)));
            break;
        case 3: // a range out
            if (!data.empty()) {
                const size_t from = below(data.size());
                data.erase(data.begin() + from, data.begin() + from + 1 + below(data.size() - from));
            }
            break;
        case 4: // a range repeated
            if (!data.empty()) {
                const size_t from = below(data.size());
                const Bytes chunk(data.begin() + from, data.begin() + from + 1 + below(std::min<size_t>(256, data.size() - from)));
                for (size_t n = 1 + below(4); n > 0; --n)
                    data.insert(data.begin() + below(data.size() + 1), chunk.begin(), chunk.end());
            }
            break;
        case 5: { // a piece of the corpus in
            const Bytes piece = pieceOfCorpus();
            data.insert(data.begin() + at, piece.begin(), piece.end());
            break;
        }
        case 6: { // a piece of the corpus over
            const Bytes piece = pieceOfCorpus();
            for (size_t i = 0; i < piece.size() && at + i < data.size(); ++i)
                data[at + i] = piece[i];
            break;
        }
        default: { // spliced with another input
            const Bytes &other = m_corpus[below(m_corpus.size())];
            data.resize(at);
            const size_t from = below(other.size() + 1);
            data.insert(data.end(), other.begin() + from, other.end());
            break;
        }
        }
    }

    std::mt19937 m_random;
    size_t m_maxLength;
    const std::vector<Bytes> &m_corpus;
};

bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (arg != name)
                return nullptr;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fuzz: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (const char *v = value("--seconds"))
            options.seconds = std::atof(v);
        else if (const char *v = value("--runs"))
            options.runs = std::atoll(v);
        else if (const char *v = value("--seed"))
            options.seed = unsigned(std::strtoul(v, nullptr, 10));
        else if (const char *v = value("--max-length"))
            options.maxLength = size_t(std::strtoul(v, nullptr, 10));
        else if (const char *v = value("--timeout"))
            options.timeout = unsigned(std::strtoul(v, nullptr, 10));
        else if (const char *v = value("--findings"))
            options.findings = v;
        else if (arg.starts_with("--"))
            return false;
        else
            options.paths.push_back(arg);
    }
    return options.maxLength > 0;
}

std::string findingPath(const Options &options, const char *kind)
{
    return (fs::path(options.findings) / (std::string(kind) + "-" + std::to_string(::getpid()))).string();
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options) || options.paths.empty()) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--runs N] [--seed N] [--max-length N] [--timeout S] "
                             "[--findings DIR] FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(saveCurrentInput);
    for (int signal : {SIGALRM, SIGABRT})
        ::signal(signal, onFatalSignal);
    // Under the sanitizers their own handlers report faults and call the death callback.
    if (!__sanitizer_set_death_callback) {
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            ::signal(signal, onFatalSignal);
    }

    const bool mutating = options.seconds > 0 || options.runs > 0;
    if (options.timeout == 0)
        options.timeout = mutating ? 1 : 60;
    std::vector<std::string> names;
    std::vector<Bytes> corpus = loadInputs(options.paths, mutating ? nullptr : &names);

    if (!mutating) {
        std::snprintf(g_findingPath, sizeof g_findingPath, "%s", "");
        for (size_t i = 0; i < corpus.size(); ++i) {
            std::fprintf(stderr, "fuzz: %s\n", names[i].c_str());
            runOne(corpus[i], options.timeout);
        }
        std::printf("fuzz: %zu inputs ran without a finding\n", corpus.size());
        return 0;
    }

    if (corpus.empty())
        corpus.emplace_back();
    std::error_code error;
    fs::create_directories(options.findings, error);
    const std::string crashPath = findingPath(options, "crash");
    std::snprintf(g_findingPath, sizeof g_findingPath, "%s", crashPath.c_str());

    Coverage coverage;
    auto run = [&](const Bytes &input) {
        if (!Coverage::available()) {
            runOne(input, options.timeout);
            return false;
        }
        coverage.clear();
        runOne(input, options.timeout);
        return coverage.merge();
    };
    for (const Bytes &input : corpus) // the seeds must pass before their mutants count
        run(input);
    const size_t seeds = corpus.size();

    const unsigned seed = options.seed ? options.seed : unsigned(std::random_device()());
    Mutator mutator(seed, options.maxLength, corpus);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    long long runs = 0;
    while ((options.runs == 0 || runs < options.runs) && (options.seconds <= 0 || elapsed() < options.seconds)) {
        for (int batch = 0; batch < 64; ++batch, ++runs) {
            Bytes input = mutator.next();
            if (run(input))
                corpus.push_back(std::move(input));
        }
    }
    const double seconds = std::max(elapsed(), 1e-9);
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    const std::string edges = Coverage::available() ? std::to_string(coverage.edges()) : "n/a";
    std::printf("fuzz: seed %u, %lld runs in %.0f s, %.0f runs/s, %s edges, %zu new inputs, peak memory %ld MB, "
                "no findings\n",
                seed, runs, seconds, double(runs) / seconds, edges.c_str(), corpus.size() - seeds,
                usage.ru_maxrss / 1024);
    return 0;
}
