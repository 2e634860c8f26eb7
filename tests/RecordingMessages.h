#pragma once
// A message-box service for tests: records every box and answers with queued answers
// (the box's default button when none is queued).

#include "platform/MessageBox.h"

#include <deque>
#include <vector>

class RecordingMessages : public platform::MessageService {
public:
    RecordingMessages() { platform::setMessageService(this); }
    ~RecordingMessages() override { platform::setMessageService(nullptr); }

    platform::MessageResult show(const platform::Message &m) override
    {
        shown.push_back(m);
        if (answers.empty())
            return m.defaultButton;
        const platform::MessageResult answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QStringList texts() const
    {
        QStringList t;
        for (const auto &m : shown)
            t << m.text;
        return t;
    }

    std::vector<platform::Message> shown;
    std::deque<platform::MessageResult> answers;
};
