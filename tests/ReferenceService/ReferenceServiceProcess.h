#pragma once

// The reference service's executable as a child process on a free port of 127.0.0.1, as every test
// that needs one in another process starts it.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

class ReferenceServiceProcess {
public:
    ~ReferenceServiceProcess() { stop(); }

    // Starts the service with `extraArguments` and answers its base URL ("http://127.0.0.1:PORT/")
    // once it has printed it, or an empty text when it did not start.
    // A service started without a clock of its own runs at one fixed instant (20 March 2026,
    // 22:40 UTC), so that a test meets the same sky at every hour it runs: which aircraft stand
    // alone enough to be clicked depends on it. SKYVANE_TEST_SERVICE_TIME (seconds since 1970)
    // picks another instant.
    QString start(const QStringList& extraArguments = {})
    {
        QStringList arguments { QStringLiteral("--port"), QStringLiteral("0") };
        arguments += extraArguments;
        const QString pinnedTime = qEnvironmentVariable("SKYVANE_TEST_SERVICE_TIME", QStringLiteral("1774046400"));
        if (!arguments.contains(QStringLiteral("--time")) && !arguments.contains(QStringLiteral("--clock-offset")))
            arguments += { QStringLiteral("--time"), pinnedTime };
        // Each service keeps its accounts and alerts in a store of its own: tests that run side
        // by side share one home folder, and so would share the service's default store.
        if (!arguments.contains(QStringLiteral("--data")))
            arguments += { QStringLiteral("--data"), m_store.filePath(QStringLiteral("reference-service.sqlite")) };
        m_process.setProgram(QStringLiteral(SKYVANE_BUILD_DIR "/tools/reference-service/skyvane-reference-service"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return {};
        const QRegularExpression baseUrl(QStringLiteral("http://127\\.0\\.0\\.1:[0-9]+/"));
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        // Generous: on a machine busy with other tests a sanitizer build can take a while to start.
        while (clock.elapsed() < 90000) {
            m_process.waitForReadyRead(200);
            output += m_process.readAllStandardOutput();
            const QRegularExpressionMatch match = baseUrl.match(QString::fromUtf8(output));
            if (match.hasMatch())
                return match.captured(0);
        }
        return {};
    }

    // Stops the service as the desktop does (SIGTERM) and waits for it; whether it then ended
    // of itself with status 0.
    bool stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QTemporaryDir m_store;
    QProcess m_process;
};
