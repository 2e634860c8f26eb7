#include "Form1.h"

#include "app/ExporterStart.h"
#include "app/Startup.h"
#include "app/SystemDef.h"
#include "platform/CallerNotice.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(677, 439);
    auto *layout = new QVBoxLayout(this);
    m_page1 = new QLabel;
    m_page1->setObjectName(QStringLiteral("page1"));
    m_page1->setWordWrap(true);
    layout->addWidget(m_page1);
}

TForm1::~TForm1()
{
    Exporter.reset(); // writes the target product's settings
    // The caller learns the outcome whatever ended the run.
    if (CallerWindow != 0) {
        platform::CallerNotice notice{CallerWindow, std::uint32_t(CallerMessage), CallerNumber, ResultCode};
        platform::postCallerNotice(notice);
    }
}

bool TForm1::FormCreate(const QStringList &arguments)
{
    SystemDrive = QStringLiteral("/");
    ResultCode = 2;

    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.form == CommandLineForm::Invalid) {
        platform::showMessage(platform::MessageKind::Error, InvalidArgumentsText());
        return false;
    }
    if (commandLine.form == CommandLineForm::Caller) {
        CallerWindow = commandLine.caller.CallerWindow;
        CallerMessage = commandLine.caller.CallerMessage;
        CallerNumber = commandLine.caller.CallerNumber;
        CallerFilePath = commandLine.caller.CallerFilePath;
        ArgumentsRead = true;
        // X11 cannot disable another program's window; the caller waits for the notice.
    }

    if (!startup::LoadApplicationInfo(platform::programFilePath()))
        return false;

    Exporter = startup::CreateExporter(TCallerArgs{CallerWindow, CallerMessage, CallerNumber, CallerFilePath});
    if (!Exporter || !startup::CheckSourceVersion(*Exporter))
        return false;

    DocumentsFolder = platform::userDocumentsFolder();
    setWindowTitle(Exporter->CaptionText);
    m_page1->setText(QStringLiteral("このウィザードでは、会計データから連動データ（中間ファイル）を作成します。"));
    return true;
}

bool TForm1::InitApplication()
{
    if (!startup::PrepareApplication(InitErrorText)) {
        platform::showMessage(platform::MessageKind::Error, InitErrorText, platform::MessageButtons::Yes,
                              platform::MessageResult::Yes);
        return false;
    }
    QApplication::setApplicationDisplayName(Exporter->CaptionText);
    setWindowTitle(Exporter->CaptionText);
    return true;
}

void TForm1::CloseDataAndLogOff()
{
    DataConnected = false;
    LoggedOn = false;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_closeRequestedBySystem)
        ResultCode = 1;
    CloseDataAndLogOff();
    event->accept();
}
