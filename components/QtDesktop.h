#pragma once
// The desktop services of the GUI on Qt Widgets: boxes (TMessageBox2 for the framework's
// multi-line boxes, QMessageBox otherwise), the file and item dialogs, the progress
// window, the override cursor, the end of the event loop and our modal dialogs.

#include "platform/DesktopServices.h"

#include <vector>

class QWidget;
class TxAnimeProgressDialog;

class QtDesktop : public platform::DesktopServices {
public:
    platform::MessageResult show(const platform::Message &message) override;
    std::optional<QString> chooseSaveFile(const platform::FileChoice &choice) override;
    std::optional<int> chooseItem(const platform::ItemChoice &choice) override;
    std::unique_ptr<platform::ProgressReport> beginProgress(const QString &caption, const QString &text,
                                                            bool cancellable = false) override;
    bool isBusy() const override { return m_busy; }
    void setBusy(bool busy) override;
    void exitApplication() override;
    int runDialog(QObject &dialog) override;

    /// The program folder's "progress.avi" for the progress window (empty: none).
    void setProgressAnimation(const QString &file) { m_animation = file; }
    /// Boxes go to stderr and take their default answer (nobody could see them, as on
    /// the offscreen platform); everything else stays on Qt.
    void setBoxesToConsole(bool console) { m_boxesToConsole = console; }

    /// The progress windows shown now (the newest last).
    const std::vector<TxAnimeProgressDialog *> &progressWindows() const { return m_progress; }

private:
    friend class ProgressAside;
    friend class DesktopProgress;
    QString boxTitle() const;
    /// The window a box or dialog belongs to: the active window, or, while a progress
    /// window is up, the window the progress belongs to.
    QWidget *ownerWindow() const;

    bool m_busy = false;
    bool m_boxesToConsole = false;
    QString m_animation;
    std::vector<TxAnimeProgressDialog *> m_progress;
};
