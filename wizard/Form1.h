#pragma once
// TForm1: the program's one main window, the linkage wizard. It owns the caller
// protocol (fields from the command line, exit notice at destruction) and runs the
// two start-up stages.

#include "app/CommandLine.h"
#include "export/HojinZeiGenkaDataExport.h"

#include <memory>

#include <QWidget>

class QLabel;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    /// Destruction: frees what the window owns and sends the exit notice to a caller.
    ~TForm1() override;

    /// Window creation. False when the process must end now (the box was shown).
    bool FormCreate(const QStringList &arguments);
    /// Second start-up stage. False when the application must end (the box was shown).
    bool InitApplication();

    int ResultCode = 2;
    std::uint32_t CallerWindow = 0;
    std::int32_t CallerMessage = 0;
    std::int32_t CallerNumber = 0;
    QString CallerFilePath;
    QString SystemDrive;
    QString DocumentsFolder;
    bool LoggedOn = false;
    bool DataConnected = false;
    QString InitErrorText;
    std::unique_ptr<THojinZeiGenkaDataExport> Exporter;

    /// False when the caller's window number came from the command line.
    bool ArgumentsRead = false;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /// What closing does before the window goes: release the data and log off.
    void CloseDataAndLogOff();

    bool m_closeRequestedBySystem = true;
    QLabel *m_page1 = nullptr;
};
