#pragma once

#include <QString>

namespace corvane {

// Records the application's own crashes. Linux writes no per-user crash reports, so on
// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and an uncaught exception the handler writes a raw
// record (a prepared header, the signal, the moment, an uncaught exception's type and
// message, the stack) into a new 0600 file of the crash folder, using only
// async-signal-safe calls, then lets the signal's default action end the process. The next
// start turns raw records into reports (CrashReportService).
class CrashHandler
{
public:
    CrashHandler() = delete;

    // $XDG_STATE_HOME/Corvane Lite/CrashReports (~/.local/state/… without the variable).
    static QString defaultDirectory();
    // Installs the handlers; the folder is made 0700. Everything the handler needs is prepared
    // here. False when the folder cannot be made.
    static bool install(const QString &directory = defaultDirectory());
    static bool isInstalled();

    // The raw record's first line.
    static constexpr const char *kRecordMagic = "CORVANE-CRASH-RECORD 1";
    static constexpr const char *kRecordSuffix = ".crashrecord";

    // The signal handler; public so that its frame has a name on the recorded stack.
    static void handleSignal(int signal);
    static void handleTerminate();
};

} // namespace corvane
