#pragma once
// A validator for code fields that take digits only. Full-width digits (typed by an
// input method left in full-width mode) are taken as the digits they are and become
// half-width digits in the field; anything else is refused.

#include <QValidator>

class DigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
