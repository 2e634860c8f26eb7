#pragma once
// TMessageBox2: the framework's multi-line message box. Title word and icon follow the
// kind (警告, エラー, 情報, 確認); up to ten lines; at most three buttons, centred.

#include "platform/MessageBox.h"

#include <QDialog>

class TMessageBox2 : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxLines = 10;

    TMessageBox2(const platform::Message &message, QWidget *parent = nullptr);
    platform::MessageResult result() const { return m_result; }

private:
    platform::MessageResult m_result;
};
