// The bank layer's benchmark: opening data controls (the first open in a process, which derives
// the key, and the opens after it, which find it cached), stepping through a 10,000-row answer
// sheet, and the score query, all on a generated bank of 10,000 questions per exam.
//
//   bench_bank [--bank FILE] [benchmark flags]  runs the benchmarks; without --bank it writes a
//                                               bank into a temporary folder first
//   bench_bank --make-bank FILE                 writes the bank and exits
//   bench_bank --first-open FILE TABLE          times one open of a data control on TABLE in this
//                                               fresh process and prints its wall-clock and
//                                               CPU nanoseconds
//   bench_bank --score-sql EXAM                 prints the score query in SQLite's dialect
//   bench_bank --password                       prints the bank password the program uses
//   bench_bank --profile-score FILE RUNS        derives the key, then runs the score sheet's work
//                                               (a new data control on the score query) RUNS
//                                               times in scoreQueryRuns(), for a profiler:
//                                               valgrind --tool=callgrind
//                                                 --toggle-collect='*scoreQueryRuns*'

#include "bank/bankfile.h"
#include "bank/database.h"
#include "bank/datacontrol.h"
#include "bank/jetsql.h"
#include "bank/settings.h"
#include "bank/statements.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kQuestionsPerExam = 10000;
constexpr int kFirstOpenRuns = 10; // child processes per repetition of the first-open benchmark

QString g_bankPath;

// ---------------------------------------------------------------------------------------------
// The generated bank

// Text of about `length` characters made of words, the way a question bank reads.
QString prose(std::mt19937 &random, int length)
{
    static const char *const words[] = {
        "the",      "server",   "network",  "which",   "of",        "following", "configure",
        "a",        "protocol", "address",  "client",  "default",   "gateway",   "is",
        "router",   "domain",   "request",  "user",    "account",   "policy",    "service",
        "to",       "when",     "database", "backup",  "directory", "permission", "interface",
        "must",     "should",   "you",      "and",     "site",      "security",  "certificate",
        "log",      "file",     "in",       "answer",  "correct",   "response",  "application",
    };
    constexpr int wordCount = int(sizeof words / sizeof *words);
    std::uniform_int_distribution<int> pick(0, wordCount - 1);
    std::uniform_int_distribution<int> jitter(-length / 10, length / 10);
    const int target = length + jitter(random);
    QString text;
    text.reserve(target + 16);
    while (text.size() < target) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QLatin1String(words[pick(random)]);
    }
    text[0] = text[0].toUpper();
    text += QLatin1Char(text.size() % 3 ? '.' : '?');
    return text;
}

bank::BankContents benchContents()
{
    std::mt19937 random(20240611);
    bank::BankContents contents;
    contents.information.testName = QStringLiteral("Benchmark bank");
    contents.information.authorName = QStringLiteral("Tollvane");
    contents.information.copyrightDate = QStringLiteral("2024");
    contents.information.testDescription = prose(random, 300);
    contents.information.testDisclaimer = prose(random, 300);
    contents.information.numberOfQuestions = QString::number(kQuestionsPerExam);
    for (auto &exam : contents.exams) {
        exam.reserve(kQuestionsPerExam);
        for (int n = 1; n <= kQuestionsPerExam; ++n) {
            bank::Question q;
            q.id = n;
            q.question = prose(random, 400);
            for (auto &answer : q.answers)
                answer = prose(random, 80);
            // Answer ((n - 1) % 4) + 1 is right, and on every fifth question the next one too.
            q.correct[size_t((n - 1) % 4)] = true;
            if (n % 5 == 0)
                q.correct[size_t(n % 4)] = true;
            q.explanation = prose(random, 500);
            if (n % 7 == 0)
                q.diagram = QStringLiteral("exhibit-%1.png").arg(n);
            exam.push_back(std::move(q));
        }
    }
    return contents;
}

// Writes the bank and ticks a third of each answer sheet: of the ticked questions two in three
// carry the key's ticks and one in three a wrong choice, so the score query returns a mix of
// unanswered and wrongly answered questions.
bool makeBank(const QString &path)
{
    if (bank::Status written = bank::writeBank(path, bank::bankPassword(), benchContents()); !written) {
        std::fprintf(stderr, "%s\n", qPrintable(written.message()));
        return false;
    }
    auto db = bank::Database::open(path, bank::bankPassword());
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(db.message()));
        return false;
    }
    QString sql = QStringLiteral("BEGIN;");
    for (int exam = 1; exam <= bank::rules::kExamCount; ++exam) {
        const QString sheet = bank::answerSheetTable(exam);
        const QString key = bank::answerKeyTable(exam);
        QStringList fromKey;
        QStringList wrong;
        for (int c = 1; c <= 4; ++c) {
            fromKey << QStringLiteral("correctanswer%1 = (SELECT correctanswer%1 FROM %2 WHERE %2.ID = %3.ID)")
                           .arg(c).arg(key, sheet);
            // The key's choice is ((ID - 1) % 4) + 1 (and maybe the next): two further on is wrong.
            wrong << QStringLiteral("correctanswer%1 = ((ID + 1) % 4 = %2)").arg(c).arg(c - 1);
        }
        sql += QStringLiteral("UPDATE %1 SET %2 WHERE ID % 3 = 0 AND ID % 9 <> 0;")
                   .arg(sheet, fromKey.join(QStringLiteral(", ")));
        sql += QStringLiteral("UPDATE %1 SET %2 WHERE ID % 9 = 0;").arg(sheet, wrong.join(QStringLiteral(", ")));
    }
    sql += QStringLiteral("COMMIT;");
    if (bank::Status ticked = db.value()->exec(sql); !ticked) {
        std::fprintf(stderr, "ticking the answer sheets: %s\n", qPrintable(ticked.message()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Helpers

struct TableCase
{
    const char *label;
    const char *table;
};
constexpr TableCase kTables[] = {
    {"TestInformation", "Test Information"}, // one row: what the splash screen opens
    {"AnswerSheet", "IIS_Exam1"},            // 10,000 rows: what the score sheet is designed on
};

// Bytes the heap holds in use right now, counting the large blocks malloc maps on their own.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long long cpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

std::string selfPath()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
}

// Runs this program with `args` and returns what it printed on standard output; empty on failure.
std::string runSelf(const std::vector<std::string> &args)
{
    const std::string self = selfPath();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(self.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char chunk[256];
        ssize_t n;
        while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
            output.append(chunk, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return output;
}

// One open of a data control as a window makes it: a new control on the record source, refreshed,
// and gone again. Returns the record count, or -1 with the message in `error`.
int openControl(const QString &source, QString *error)
{
    bank::DataControl data;
    data.setDatabaseName(g_bankPath);
    data.setRecordSource(source);
    data.setRecordsetType(bank::RecordsetType::Snapshot);
    if (bank::Status refreshed = data.refresh(); !refreshed) {
        *error = refreshed.message();
        return -1;
    }
    return data.recordCount();
}

// ---------------------------------------------------------------------------------------------
// Benchmarks

// The first open in a process pays for the key derivation (and everything else done once per
// process: SQLite's and OpenSSL's start-up). The key cache lives for the process, so every
// iteration is a fresh child process that times its one open; process start-up is not counted.
void firstOpen(benchmark::State &state, const char *table)
{
    double childCpuSeconds = 0;
    for (auto _ : state) {
        const std::string printed = runSelf({"--first-open", g_bankPath.toStdString(), table});
        long long wallNs = 0;
        long long cpuNs = 0;
        if (std::sscanf(printed.c_str(), "%lld %lld", &wallNs, &cpuNs) != 2) {
            state.SkipWithError("the child process could not open the bank");
            break;
        }
        state.SetIterationTime(double(wallNs) / 1e9);
        childCpuSeconds += double(cpuNs) / 1e9;
    }
    // The CPU column is the parent's, which only waits: the child's own CPU time is this counter.
    state.counters["child_cpu_ms"] = benchmark::Counter(childCpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

// Every open after the first in the process: the derived key comes from the cache.
void laterOpen(benchmark::State &state, const char *table)
{
    QString error;
    if (openControl(QString::fromLatin1(table), &error) < 0) { // the process's first open
        state.SkipWithError(qPrintable(error));
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        rows = openControl(QString::fromLatin1(table), &error);
        if (rows < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["rows"] = rows;
}

// moveNext until eof through the answer sheet, reading the question of every row.
void stepThroughAnswerSheet(benchmark::State &state)
{
    bank::DataControl data;
    data.setDatabaseName(g_bankPath);
    data.setRecordSource(bank::answerSheetTable(1));
    data.setRecordsetType(bank::RecordsetType::Snapshot);
    if (bank::Status refreshed = data.refresh(); !refreshed) {
        state.SkipWithError(qPrintable(refreshed.message()));
        return;
    }
    if (data.recordCount() != kQuestionsPerExam) {
        state.SkipWithError("the answer sheet does not hold 10,000 rows");
        return;
    }
    int visited = 0;
    for (auto _ : state) {
        visited = 0;
        if (!data.moveFirst()) {
            state.SkipWithError("moveFirst failed");
            break;
        }
        while (!data.eof()) {
            auto question = data.field(QStringLiteral("question"));
            if (!question) {
                state.SkipWithError(qPrintable(question.message()));
                return;
            }
            benchmark::DoNotOptimize(question.value());
            ++visited;
            if (!data.moveNext()) {
                state.SkipWithError("moveNext failed");
                return;
            }
        }
    }
    if (visited != kQuestionsPerExam)
        state.SkipWithError("the walk did not visit every row");
    state.counters["rows"] = visited;
}

// The score sheet's work: a new data control on the score query, refreshed, its rows counted.
void scoreQueryFreshControl(benchmark::State &state)
{
    const QString query = bank::scoreQuery(1);
    QString error;
    if (openControl(QString::fromLatin1(kTables[0].table), &error) < 0) { // derive the key first
        state.SkipWithError(qPrintable(error));
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        rows = openControl(query, &error);
        if (rows < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["rows"] = rows;
}

// The same query refreshed again on a control whose connection is open, which leaves out the
// open; also reports the heap the record set holds.
void scoreQueryOpenControl(benchmark::State &state)
{
    bank::DataControl data;
    data.setDatabaseName(g_bankPath);
    data.setRecordSource(bank::scoreQuery(1));
    data.setRecordsetType(bank::RecordsetType::Snapshot);
    if (bank::Status refreshed = data.refresh(); !refreshed) {
        state.SkipWithError(qPrintable(refreshed.message()));
        return;
    }
    for (auto _ : state) {
        if (bank::Status refreshed = data.refresh(); !refreshed) {
            state.SkipWithError(qPrintable(refreshed.message()));
            break;
        }
        benchmark::DoNotOptimize(data.recordCount());
    }
    state.counters["rows"] = data.recordCount();
    // The record set's share of the heap: less what the same control holds with the one-row
    // table open instead, on the same connection, whose page cache stays as it is.
    const size_t held = heapInUse();
    data.setRecordSource(QString::fromLatin1(kTables[0].table));
    if (bank::Status refreshed = data.refresh(); !refreshed) {
        state.SkipWithError(qPrintable(refreshed.message()));
        return;
    }
    state.counters["recordset_bytes"] = benchmark::Counter(double(held) - double(heapInUse()),
                                                           benchmark::Counter::kDefaults,
                                                           benchmark::Counter::kIs1024);
}

void registerBenchmarks()
{
    for (const TableCase &c : kTables)
        benchmark::RegisterBenchmark((std::string("FirstOpen/") + c.label).c_str(), firstOpen, c.table)
            ->UseManualTime()
            ->Iterations(kFirstOpenRuns)
            ->Unit(benchmark::kMillisecond);
    for (const TableCase &c : kTables)
        benchmark::RegisterBenchmark((std::string("LaterOpen/") + c.label).c_str(), laterOpen, c.table)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StepThroughAnswerSheet", stepThroughAnswerSheet)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ScoreQuery/FreshControl", scoreQueryFreshControl)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ScoreQuery/OpenControl", scoreQueryOpenControl)
        ->Unit(benchmark::kMillisecond);
}

// The child's side of FirstOpen: one open in this fresh process, timed, printed in nanoseconds.
int firstOpenChild(const char *path, const char *table)
{
    g_bankPath = QString::fromLocal8Bit(path);
    QString error;
    const long long cpuStart = cpuNanoseconds();
    const auto start = std::chrono::steady_clock::now();
    const int rows = openControl(QString::fromLocal8Bit(table), &error);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long long cpu = cpuNanoseconds() - cpuStart;
    if (rows < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld %lld\n", static_cast<long long>(std::chrono::nanoseconds(elapsed).count()), cpu);
    return 0;
}

// The work profiled by --profile-score; kept out of line so a profiler can collect it alone.
[[gnu::noinline]] int scoreQueryRuns(int runs)
{
    const QString query = bank::scoreQuery(1);
    QString error;
    int rows = 0;
    for (int i = 0; i < runs && rows >= 0; ++i)
        rows = openControl(query, &error);
    if (rows < 0)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return rows;
}

int profileScore(const char *path, int runs)
{
    g_bankPath = QString::fromLocal8Bit(path);
    QString error;
    if (openControl(QString::fromLatin1(kTables[0].table), &error) < 0) { // derive the key first
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int rows = scoreQueryRuns(runs);
    std::printf("%d rows\n", rows);
    return rows < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const auto is = [&](int i, const char *flag) { return i < argc && std::strcmp(argv[i], flag) == 0; };
    if (is(1, "--first-open") && argc == 4)
        return firstOpenChild(argv[2], argv[3]);
    if (is(1, "--profile-score") && argc == 4)
        return profileScore(argv[2], std::atoi(argv[3]));
    if (is(1, "--make-bank") && argc == 3)
        return makeBank(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (is(1, "--score-sql") && argc == 3) {
        auto translated = bank::translateJet(bank::scoreQuery(std::atoi(argv[2])));
        if (!translated) {
            std::fprintf(stderr, "%s\n", qPrintable(translated.message()));
            return 1;
        }
        std::printf("%s\n", qPrintable(translated->sql));
        return 0;
    }
    if (is(1, "--password") && argc == 2) {
        std::printf("%s\n", bank::bankPassword().toUtf8().constData());
        return 0;
    }

    // The benchmark run: --bank FILE names a bank made with --make-bank, else one is made here.
    std::vector<char *> args(argv, argv + argc);
    QTemporaryDir folder;
    if (is(1, "--bank") && argc >= 3) {
        g_bankPath = QString::fromLocal8Bit(argv[2]);
        args.erase(args.begin() + 1, args.begin() + 3);
    } else {
        if (!folder.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder\n");
            return 1;
        }
        g_bankPath = folder.filePath(QString::fromLatin1(bank::kBankFileName));
        std::fprintf(stderr, "Writing a bank of %d questions per exam to %s\n", kQuestionsPerExam,
                     qPrintable(g_bankPath));
        if (!makeBank(g_bankPath))
            return 1;
    }
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data()))
        return 1;
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
