#pragma once

// Runs the application in the test process, the way main() starts it, against a service on
// 127.0.0.1, with every writable folder in a temporary directory.

#include "ReferenceService/ReferenceServiceProcess.h"
#include "WaitFor.h"

#include <TARNAppDelegate.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/Window.h>

#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The whole application reaches its states later on a busy machine (a sanitizer build beside
// compilers and other tests) than Qt Test's five seconds for a QTRY_* without a timeout allow:
// these wait as long as the helpers of WaitFor.h do. A state reached ends the wait at once.
#define WAITFOR_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, waitfor::kTimeout)
#define WAITFOR_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, waitfor::kTimeout)
#define WAITFOR_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, waitfor::kTimeout)

class AppHarness {
public:
    // `dataDirectory`: the folder of a previous run, for a restart; by default a new one.
    explicit AppHarness(const QString& serviceURL, const QString& dataDirectory = {})
        : m_dataPath(dataDirectory.isEmpty() ? m_data.path() : dataDirectory)
    {
        sv::ApplicationPaths::setRootForTesting(m_dataPath);
        if (const auto problem = sv::ServiceConfiguration::shared().setServiceURL(serviceURL))
            qFatal("service URL refused: %s", qPrintable(*problem));
        delegate = std::make_unique<TARNAppDelegate>();
        application = std::make_unique<sv::Application>(delegate.get());
    }

    ~AppHarness()
    {
        application.reset();
        delegate.reset();
    }

    bool launch() { return application->launch(); }
    // The window out of sight (minimised: the application is in the background), or back on show.
    void setWindowShown(bool shown)
    {
        if (shown)
            delegate->window()->showNormal();
        else
            delegate->window()->showMinimized();
    }
    [[nodiscard]] QString dataDirectory() const { return m_dataPath; }

    std::unique_ptr<TARNAppDelegate> delegate;
    std::unique_ptr<sv::Application> application;

private:
    QTemporaryDir m_data;
    QString m_dataPath;
};

// Keeps every logged message of the run, for tests that check what the application said.
// Messages come from any thread; messages() answers a copy.
class MessageRecorder {
public:
    static QStringList messages()
    {
        QMutexLocker lock(&mutex());
        return recorded();
    }
    static bool contains(const QString& message)
    {
        QMutexLocker lock(&mutex());
        return recorded().contains(message);
    }
    static void start() { previous() = qInstallMessageHandler(record); }
    static void stop() { qInstallMessageHandler(previous()); }

private:
    static QStringList& recorded()
    {
        static QStringList messages;
        return messages;
    }
    static QMutex& mutex()
    {
        static QMutex guard;
        return guard;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&mutex());
            recorded().append(message);
        }
        if (previous())
            previous()(type, context, message);
    }
};

// Sets the reference service's fault list (see its README); an empty one turns faults off.
inline bool setServiceFaults(const QString& serviceURL, const QString& list)
{
    QUrl url(serviceURL + QStringLiteral("reference/faults"));
    url.setQuery(QStringLiteral("list=") + QString::fromLatin1(QUrl::toPercentEncoding(list)));
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    // A plain event loop, not a signal spy's wait: that returns at once once the test has
    // failed, and the faults must be turned off after a failure too.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return reply->isFinished() && reply->error() == QNetworkReply::NoError;
}

// Whatever the tests print goes to the build folder, for people to look at.
inline QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(SKYVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}
