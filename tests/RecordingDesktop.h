#pragma once
// The desktop of tests: records every box and answers it from a queue (the box's
// default button when the queue is empty); file and item choices and our modal
// dialogs are answered from their own queues, so a test never waits on a timer for a
// window.

#include "platform/DesktopServices.h"

#include <QObject>

#include <deque>
#include <functional>
#include <vector>

class RecordingDesktop : public platform::DesktopServices {
public:
    RecordingDesktop() = default;
    RecordingDesktop(const RecordingDesktop &) = delete;
    RecordingDesktop &operator=(const RecordingDesktop &) = delete;

    // Queues of answers.
    /// The next save-file dialog answers name (an empty name: the dialog is cancelled).
    void setNextFileName(const QString &name) { fileNames.push_back(name); }
    /// The next item choice answers index (-1: cancelled).
    void setNextItem(int index) { items.push_back(index); }
    /// The next modal dialog is not shown: act runs on it (fills fields, presses a
    /// button) and its answer is the dialog's result.
    void setNextDialog(std::function<int(QObject &dialog)> act) { dialogs.push_back(std::move(act)); }
    /// The next modal dialog is not shown and answers result.
    void setNextDialogResult(int result)
    {
        dialogs.push_back([result](QObject &) { return result; });
    }

    platform::MessageResult show(const platform::Message &m) override
    {
        shown.push_back(m);
        if (answers.empty())
            return m.defaultButton;
        const platform::MessageResult answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<QString> chooseSaveFile(const platform::FileChoice &choice) override
    {
        fileChoices.push_back(choice);
        if (fileNames.empty())
            return std::nullopt;
        const QString name = fileNames.front();
        fileNames.pop_front();
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }

    std::optional<int> chooseItem(const platform::ItemChoice &choice) override
    {
        itemChoices.push_back(choice);
        if (items.empty())
            return std::nullopt;
        const int index = items.front();
        items.pop_front();
        return index < 0 ? std::nullopt : std::optional<int>(index);
    }

    std::unique_ptr<platform::ProgressReport> beginProgress(const QString &caption, const QString &text,
                                                          bool cancellable = false) override
    {
        progressTexts.push_back(caption + u'|' + text);
        if (cancellable)
            cancellableProgress.push_back(caption);
        return std::make_unique<Progress>(*this);
    }

    bool isBusy() const override { return busy; }
    void setBusy(bool on) override { busy = on; }
    void exitApplication() override { ++exitRequests; }

    int runDialog(QObject &dialog) override
    {
        dialogsRun.push_back(dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                                           : dialog.objectName());
        if (dialogs.empty())
            return 0; // nobody answers: cancelled
        auto act = std::move(dialogs.front());
        dialogs.pop_front();
        return act(dialog);
    }

    QStringList texts() const
    {
        QStringList t;
        for (const auto &m : shown)
            t << m.text;
        return t;
    }

    // What happened.
    std::vector<platform::Message> shown;
    std::vector<platform::FileChoice> fileChoices;
    std::vector<platform::ItemChoice> itemChoices;
    QStringList progressTexts;
    QStringList cancellableProgress; ///< captions of the progress windows with a Cancel button
    QStringList dialogsRun;
    qint64 progressAdvances = 0;
    int exitRequests = 0;
    bool busy = false;

    // Queues.
    std::deque<platform::MessageResult> answers;
    std::deque<QString> fileNames;
    std::deque<int> items;
    std::deque<std::function<int(QObject &)>> dialogs;

private:
    class Progress : public platform::ProgressReport {
    public:
        explicit Progress(RecordingDesktop &owner) : m_owner(owner) {}
        void setText(const QString &text) override { m_owner.progressTexts.push_back(text); }
        void advance(qint64, qint64) override { ++m_owner.progressAdvances; }

    private:
        RecordingDesktop &m_owner;
    };
};
