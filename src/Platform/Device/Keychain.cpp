#include <Platform/Device/Keychain.h>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcKeychain, "skyvane.device.keychain")

namespace sv {

namespace {

// A locked keyring asks the user to unlock it in a window of its own; give them time.
constexpr int kServiceTimeoutMilliseconds = 120000;

std::atomic<int> g_writeCount { 0 };

struct JobResult {
    int status = Keychain::OtherError;
    QByteArray data;
};

// Runs the job (which deletes itself when done) and waits for it without handling input.
JobResult runJob(QKeychain::Job* job, bool readsData)
{
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    auto result = std::make_shared<JobResult>();
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> weakLoop(&loop);
    QObject::connect(
        job, &QKeychain::Job::finished, job, [result, done, weakLoop, readsData](QKeychain::Job* finished) {
            result->status = int(finished->error());
            if (readsData && finished->error() == QKeychain::NoError)
                result->data = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
            if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
                qCWarning(lcKeychain) << "The secret service refused a request:" << finished->errorString();
            *done = true;
            if (weakLoop)
                weakLoop->quit();
        });
    job->start();
    if (!*done) {
        QTimer::singleShot(kServiceTimeoutMilliseconds, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!*done) {
        qCWarning(lcKeychain) << "The secret service did not answer in time";
        return {};
    }
    return *result;
}

} // namespace

Keychain::ReadResult Keychain::readPassword(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    const JobResult result = runJob(job, true);
    ReadResult read;
    read.status = result.status;
    if (result.status == Success)
        read.data = result.data;
    return read;
}

int Keychain::writePassword(const QString& service, const QString& account, const QByteArray& data)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(data);
    const JobResult result = runJob(job, false);
    if (result.status == Success)
        ++g_writeCount;
    return result.status;
}

int Keychain::deletePassword(const QString& service, const QString& account)
{
    // The secret service answers success for an item that is not there; the phone's keychain
    // (and its callers) call that a missing item.
    const ReadResult existing = readPassword(service, account);
    if (existing.status != Success)
        return existing.status;
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return runJob(job, false).status;
}

int Keychain::writeCount()
{
    return g_writeCount.load();
}

namespace {
// Read and written on the GUI thread only, as every keychain call is.
QString g_identifier;

QString identifierService()
{
    const QString application = QCoreApplication::applicationName();
    return (application.isEmpty() ? QStringLiteral("Skyvane") : application) + QStringLiteral(" device identifier");
}
const QString kIdentifierAccount = QStringLiteral("uuid");
} // namespace

QString DeviceIdentifier::identifier()
{
    if (!g_identifier.isEmpty())
        return g_identifier;
    const Keychain::ReadResult stored = Keychain::readPassword(identifierService(), kIdentifierAccount);
    if (stored.status == Keychain::Success && stored.data && !QUuid(QString::fromLatin1(*stored.data)).isNull()) {
        g_identifier = QString::fromLatin1(*stored.data);
        return g_identifier;
    }
    g_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (stored.status == Keychain::Success || stored.status == Keychain::ItemNotFound) {
        if (Keychain::writePassword(identifierService(), kIdentifierAccount, g_identifier.toLatin1())
            != Keychain::Success)
            qCWarning(lcKeychain) << "The device identifier could not be kept; it holds for this run only";
    } else {
        // The secret service is unreachable: an identifier for this run only, never a file.
        qCWarning(lcKeychain) << "No secret service: the device identifier holds for this run only";
    }
    return g_identifier;
}

void DeviceIdentifier::resetForTesting()
{
    g_identifier.clear();
}

} // namespace sv
