#include "core/CommonRoutines.h"

#include <QStringDecoder>

QString DecodeFileText(const QByteArray &Bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(Bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder cp1252("windows-1252");
  if (cp1252.isValid()) return cp1252.decode(Bytes);
  return QString::fromLatin1(Bytes);
}
