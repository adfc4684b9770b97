#pragma once

#include "bank/bankfile.h"
#include "bank/status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// Question banks kept in the old Access (Jet) format, read through libmdb from mdbtools, and
// brought over into the program's own encrypted bank.
namespace bank {

// Whether the first bytes of a file are those of an Access database (Jet 3, Jet 4 or ACE).
bool looksLikeAccessFile(const QByteArray &head);
bool isAccessFile(const QString &path);

// Reads an Access question bank: "Test Information" and the six question tables, their names and
// field names matched without regard to case, columns in any order, and the texts of its exhibits
// when it has a table "Exhibits" (fields diagram1 and description, see sidedata.h). The result has the keys in
// `exams`, the answer sheets as they are (ticks included) in `answerSheets`, and exhibits as
// stored (`exhibitsAsGiven`: an empty diagram1 stays empty, a NULL one NULL). Yes/No fields give
// 0 or 1; a choice field may also be a number, ticked when it is not zero (Access itself stores
// Yes as -1). Whatever is wrong comes back as a message naming the file, table, field and ID.
//
// The file is only ever opened for reading. The read runs in the Access reader, a process of its
// own (see runAccessReader), so that a damaged file that makes libmdb crash or loop gives a
// message, never a crash or a hang of the caller.
Expected<BankContents> readAccessBank(const QString &path);

// Whether `path` names a readable Access file; the message says what it is instead.
Status checkAccessFile(const QString &path);

// Starts the Access reader, the program tollvane-access-reader (installed beside the program, in
// ../libexec/tollvane), with `arguments`; hands it `input` (a few kilobytes at most) on its
// standard input and returns what it writes to its standard output. It runs with limits on its
// processor time and memory, ends with the thread that started it, and is stopped when `limit`
// has passed. Anything else comes back as a message naming `path`: the reader missing, stopped on
// the file (a crash, its processor time used up), ended by a signal from outside, or too slow.
//
// Test seams, read by the reader: TOLLVANE_ACCESS_READER_CRASH makes it end at once by SIGSEGV
// (by SIGKILL when it is "kill"); TOLLVANE_ACCESS_READER_STALL=FILE makes it write its process ID
// to FILE and wait.
Expected<QByteArray> runAccessReader(const QString &path, const QStringList &arguments, const QByteArray &input,
                                     std::chrono::milliseconds limit);
// How long the reader may take over the file at `path`: minutes, and more for a larger file.
std::chrono::milliseconds readerTimeLimit(const QString &path);

// Where a read puts what it reads, as it reads it: first the information, then per exam the answer
// key's questions and then the answer sheet's, in the order the file holds them, and last the
// exhibit texts. A failure the sink gives back stops the read, which gives it back in turn.
class AccessBankSink
{
public:
    virtual ~AccessBankSink() = default;
    virtual Status information(const TestInformation &information) = 0;
    virtual Status question(int exam, QuestionTable table, Question &&question) = 0;
    virtual Status exhibitText(const QString &diagram, const QString &text) = 0;
};

// The same read in the calling process, for the fuzz target and for a caller that runs it in a
// child of its own: a damaged file may crash it. The second form hands the bank to `sink` as it
// is read; every table and field is looked at before the first row, and the checks that need
// whole tables (an ID in the sheet and not in the key) come after an exam's rows, so a sink can
// be given rows of a file that is refused in the end.
Expected<BankContents> readAccessBankInProcess(const QString &path);
Status readAccessBankInProcess(const QString &path, AccessBankSink &sink);
// The same from bytes in memory; `name` stands for the file in messages.
Expected<BankContents> readAccessBankFromMemory(const QByteArray &bytes, const QString &name);

struct ImportReport
{
    int questions = 0;    // in the answer keys of the three exams
    QStringList findings; // what `kestrum-bank check` says about the new bank, one line each
};

enum class Overwrite { Refuse, Replace };

// Reads an Access bank and writes it as an encrypted bank at `bankPath`: to a temporary file
// beside it first, verified to hold every table and row that was read, flushed to the disk,
// checked as `check` checks a bank, and only then renamed into place (over an existing file only with Overwrite::Replace). The
// Access file is never written. On failure nothing is left behind and the message says why.
// The findings of `checkBank` (a question count other than 58, ticks carried over in a sheet, a
// missing exhibit) do not stop the import; they come back in the report.
Expected<ImportReport> importAccessBank(const QString &accessPath, const QString &bankPath,
                                        const QString &password, Overwrite overwrite = Overwrite::Refuse);

// "Varnock.mdb" -> "Varnock-access.mdb": the name an Access bank is kept under once converted.
QString keptAccessName(const QString &bankPath);

// Converts the Access bank at `bankPath` in place: the new bank is written beside it under a
// temporary name and verified, the original is kept under keptAccessName(bankPath), and the new
// bank takes its name. Whatever moment the process is killed, `bankPath` holds either the
// original or the verified new bank, and the original is never lost; a later call after an
// interrupted one finishes the work. On failure (a file already under the kept name, a read-only
// folder, a damaged Access file) nothing changes and the message says why.
//
// For tests of the moments in between, the environment variable TOLLVANE_CONVERSION_STOP_AFTER=N
// ends the process with kConversionStopExitCode right after step N: 1 the new bank written,
// verified and flushed under the temporary name, 2 the original linked to the kept name, 3 the
// new bank renamed into place.
Expected<ImportReport> convertAccessBank(const QString &bankPath, const QString &password);
inline constexpr int kConversionStopExitCode = 86;

} // namespace bank
