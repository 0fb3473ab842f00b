#include <DataManagers/FlightStatusManager.h>

#include <QTest>

Q_DECLARE_METATYPE(FlightStatusDesignation)

class TestFlightStatus : public QObject {
    Q_OBJECT

private slots:
    void designation_data()
    {
        const double ten = 36000; // 10:00
        QTest::addColumn<double>("scheduled");
        QTest::addColumn<QVariant>("estimated");
        QTest::addColumn<QVariant>("actual");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<FlightStatusDesignation>("status");
        QTest::addColumn<double>("best");
        QTest::newRow("cancelled whatever its times") << ten << QVariant(ten + 5000) << QVariant(ten - 5000) << true
                                                      << FlightStatusDesignation::cancelled << ten - 5000;
        QTest::newRow("actual 10:15 exactly is on time")
            << ten << QVariant() << QVariant(ten + 900) << false << FlightStatusDesignation::onTime << ten + 900;
        QTest::newRow("actual 10:15:01 is late")
            << ten << QVariant() << QVariant(ten + 901) << false << FlightStatusDesignation::late << ten + 901;
        QTest::newRow("estimated 09:44:59 is early")
            << ten << QVariant(ten - 901) << QVariant() << false << FlightStatusDesignation::early << ten - 901;
        QTest::newRow("estimated 09:45 is on time")
            << ten << QVariant(ten - 900) << QVariant() << false << FlightStatusDesignation::onTime << ten - 900;
        QTest::newRow("actual beats estimated")
            << ten << QVariant(ten + 5000) << QVariant(ten) << false << FlightStatusDesignation::onTime << ten;
        QTest::newRow("neither time") << ten << QVariant() << QVariant() << false << FlightStatusDesignation::onTime
                                      << ten;
    }

    void designation()
    {
        QFETCH(double, scheduled);
        QFETCH(QVariant, estimated);
        QFETCH(QVariant, actual);
        QFETCH(bool, cancelled);
        QFETCH(FlightStatusDesignation, status);
        QFETCH(double, best);
        auto optional = [](const QVariant& value) {
            return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        };
        const FlightStatus result
            = FlightStatusManager::flightStatus(scheduled, optional(estimated), optional(actual), cancelled);
        QCOMPARE(result.status, status);
        QCOMPARE(result.bestTime.toSecsSinceEpoch(), qint64(best));
        QCOMPARE(result.scheduledTime.toSecsSinceEpoch(), qint64(scheduled));
        QCOMPARE(result.estimatedTime.has_value(), estimated.isValid());
        QCOMPARE(result.actualTime.has_value(), actual.isValid());
        QCOMPARE(result.cancelled, cancelled);
    }

    void earlyLooksLikeOnTimeAndLateLikeCancelled()
    {
        QCOMPARE(FlightStatusManager::colorForDesignation(FlightStatusDesignation::early), QColor(40, 207, 138));
        QCOMPARE(FlightStatusManager::colorForDesignation(FlightStatusDesignation::onTime), QColor(40, 207, 138));
        QCOMPARE(FlightStatusManager::colorForDesignation(FlightStatusDesignation::late), QColor(250, 89, 107));
        QCOMPARE(FlightStatusManager::colorForDesignation(FlightStatusDesignation::cancelled), QColor(250, 89, 107));
    }
};

QTEST_GUILESS_MAIN(TestFlightStatus)
#include "tst_flightstatus.moc"
