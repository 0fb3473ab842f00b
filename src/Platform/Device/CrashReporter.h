#pragma once

#include <QString>
#include <QStringList>

namespace sv {

// What the application tells the crash reporter for its reports.
class CrashReporterDelegate {
public:
    virtual ~CrashReporterDelegate() = default;
    // The user name of a report; `askedByCrashManager` is false when another part of the
    // reporter asks. A null string leaves the name out.
    virtual QString userNameForCrashManager(bool askedByCrashManager) = 0;
    virtual QString applicationLogForCrashManager() = 0;
};

// Writes a crash log with a backtrace when the application dies of a fatal signal. Reports
// stay on this machine, in the crash folder; nothing is sent anywhere.
// The delegate's answers are taken when the reporter starts and on refresh(), because a
// dying process can no longer safely ask for them.
class CrashReporter {
public:
    static CrashReporter& sharedReporter();

    // The folder of the reports; Application Support/Crash Reports unless set before start().
    void setCrashFolder(const QString& folder);
    [[nodiscard]] QString crashFolder() const;
    void setDelegate(CrashReporterDelegate* delegate) { m_delegate = delegate; }
    // Installs the signal handlers and takes the delegate's answers.
    void start();
    void refresh();

    // A random identifier of this installation, made on first use and kept in the user defaults.
    [[nodiscard]] QString installationIdentifier() const;
    // The reports written so far, oldest first.
    [[nodiscard]] QStringList crashReports() const;

private:
    CrashReporter() = default;

    QString m_folder;
    CrashReporterDelegate* m_delegate = nullptr;
};

} // namespace sv
