#include <Platform/Device/CrashReporter.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCrash, "skyvane.platform.device.crash")

namespace sv {

namespace {

const QString kInstallationIdentifier = QStringLiteral("sv.crashReporter.installationIdentifier");
constexpr int kFatalSignals[] = { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL };
constexpr size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// The handlers that were there before ours (the default, or a sanitizer's), to hand on to.
struct sigaction g_previous[kSignalCount];

// Everything the signal handler writes is prepared beforehand: a dying process may not
// allocate, lock or format.
constexpr size_t kTextSize = 4096;
char g_folder[1024];
char g_header[kTextSize];
volatile sig_atomic_t g_ready = 0;

void copyText(char* target, size_t size, const QByteArray& text)
{
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

void writeText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Decimal digits of a non-negative number into `out` (at least 24 bytes).
void formatNumber(long long value, char* out)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 23);
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    out[count] = '\0';
}

void handleFatalSignal(int signal)
{
    if (g_ready) {
        char path[1200];
        char number[24];
        std::strcpy(path, g_folder);
        std::strcat(path, "/crash-");
        formatNumber(static_cast<long long>(std::time(nullptr)), number);
        std::strcat(path, number);
        std::strcat(path, "-");
        formatNumber(static_cast<long long>(::getpid()), number);
        std::strcat(path, number);
        std::strcat(path, ".log");
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            writeText(fd, g_header);
            writeText(fd, "Signal: ");
            formatNumber(signal, number);
            writeText(fd, number);
            writeText(fd, "\nBacktrace:\n");
            void* frames[64];
            const int depth = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, depth, fd);
            ::close(fd);
        }
    }
    // Hand the signal on to whoever handled it before, so that the system (or a sanitizer)
    // sees the crash as it was.
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] == signal)
            sigaction(signal, &g_previous[i], nullptr);
    }
    ::raise(signal);
}

} // namespace

namespace {

void makeCrashFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // A file where the folder belongs would leave a crash without its report: it goes aside.
    if ((info.exists() || info.isSymLink()) && !info.isDir()) {
        const QString aside = folder + QStringLiteral(".damaged-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
        const bool moved = QFile::rename(folder, aside);
        qCCritical(lcCrash).noquote() << QStringLiteral("Error: the crash report folder %1 is not a folder; %2")
                                             .arg(folder,
                                                 moved ? QStringLiteral("the file is kept as ") + aside
                                                       : QStringLiteral("it could not be moved aside"));
        if (!moved)
            return;
    }
    if (!QDir().mkpath(folder))
        qCCritical(lcCrash).noquote() << QStringLiteral("Error: the crash report folder %1 cannot be made").arg(folder);
}

} // namespace

CrashReporter& CrashReporter::sharedReporter()
{
    static CrashReporter reporter;
    return reporter;
}

void CrashReporter::setCrashFolder(const QString& folder)
{
    m_folder = folder;
}

QString CrashReporter::crashFolder() const
{
    return m_folder.isEmpty() ? QDir(ApplicationPaths::applicationSupport()).filePath(QStringLiteral("Crash Reports"))
                              : m_folder;
}

QString CrashReporter::installationIdentifier() const
{
    UserDefaults& defaults = UserDefaults::standard();
    QString identifier = defaults.stringForKey(kInstallationIdentifier);
    if (identifier.isEmpty()) {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.setObject(identifier, kInstallationIdentifier);
        defaults.synchronize();
    }
    return identifier;
}

void CrashReporter::start()
{
    makeCrashFolder(crashFolder());
    copyText(g_folder, sizeof g_folder, QFile::encodeName(crashFolder()));
    refresh();
    struct sigaction action { };
    action.sa_handler = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    static bool installed = false;
    if (!installed) {
        for (size_t i = 0; i < kSignalCount; ++i)
            sigaction(kFatalSignals[i], &action, &g_previous[i]);
        installed = true;
    }
    g_ready = 1;
    qCInfo(lcCrash) << "Crash reports are kept in" << crashFolder();
}

void CrashReporter::refresh()
{
    QString userName;
    QString applicationLog;
    if (m_delegate) {
        userName = m_delegate->userNameForCrashManager(true);
        applicationLog = m_delegate->applicationLogForCrashManager();
    }
    const QString header
        = QStringLiteral("Skyvane crash report\nUser: %1\nApplication log: %2\n").arg(userName, applicationLog);
    g_ready = 0;
    copyText(g_header, sizeof g_header, header.toUtf8());
    g_ready = 1;
}

QStringList CrashReporter::crashReports() const
{
    QDir folder(crashFolder());
    QStringList reports;
    for (const QFileInfo& info :
        folder.entryInfoList({ QStringLiteral("crash-*.log") }, QDir::Files, QDir::Time | QDir::Reversed))
        reports.append(info.filePath());
    return reports;
}

} // namespace sv
