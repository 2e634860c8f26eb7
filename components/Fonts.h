#pragma once
// The accounting product's window fonts, resolved to the IPA Gothic fonts on Linux.

#include <QString>

inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kGothic = QStringLiteral("ＭＳ ゴシック");

/// Maps "ＭＳ Ｐゴシック" to IPAPGothic and "ＭＳ ゴシック" to IPAGothic.
void InstallFontSubstitutions();
