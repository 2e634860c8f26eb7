#pragma once
// The message-box service of the GUI: shows each box modally with Qt.

#include "platform/MessageBox.h"

class QtMessageService : public platform::MessageService {
public:
    platform::MessageResult show(const platform::Message &message) override;
};
