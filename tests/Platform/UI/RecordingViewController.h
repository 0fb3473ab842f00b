#pragma once

#include <Platform/UI/ViewController.h>

#include <QStringList>

// A screen that writes each appearance callback it hears into a shared log.
class RecordingViewController : public sv::ViewController {
    Q_OBJECT
public:
    RecordingViewController(const QString& name, QStringList* log)
        : m_name(name)
        , m_log(log)
    {
        setTitle(name);
        setObjectName(name);
    }

    int loadCount = 0;

protected:
    void viewDidLoad() override { ++loadCount; }
    void viewWillAppear(bool) override { m_log->append(m_name + QStringLiteral(".willAppear")); }
    void viewDidAppear(bool) override { m_log->append(m_name + QStringLiteral(".didAppear")); }
    void viewWillDisappear(bool) override { m_log->append(m_name + QStringLiteral(".willDisappear")); }
    void viewDidDisappear(bool) override { m_log->append(m_name + QStringLiteral(".didDisappear")); }

private:
    QString m_name;
    QStringList* m_log;
};
