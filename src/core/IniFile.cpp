#include "core/IniFile.h"

#include "core/CommonRoutines.h"
#include "core/OwnFiles.h"

#include <QFile>
#include <QFileInfo>

// Values are kept as the bytes we hand over (UTF-8), so no conversion layer.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cctype>
#include <list>
#include <string>

struct TIniFile::Impl {
  CSimpleIniA ini;
  Impl() {
    // UTF-8 mode so a byte order mark is recognised; several keys of one name
    // are kept so a foreign section is written back as it was read.
    ini.SetUnicode(true);
    ini.SetMultiKey(true);
    ini.SetMultiLine(false);
    ini.SetSpaces(false);
    ini.SetQuotes(false);
  }
};

namespace {
std::string ToBytes(const QString &text) { return text.toStdString(); }

// A value an INI line cannot carry as it is (a control character: a line
// break would split it and the reader trims tabs; a blank at either end,
// which the reader trims too) is written as "%%" followed by the text with
// those bytes and every "%" as "%XX". A file holding such values opens with
// EscapesNoteLine, and only the values of such a file are decoded: a file
// without it (written by hand, by an older version, a skin's) is read as it
// is, so a value such as "%%%01 - %02" there keeps its text. In memory every
// value that begins with "%%" is in the escaped form (Load escapes the
// literal ones of a file without the line), and ToText writes the line
// whenever one is there.
const char EscapedValueMark[] = "%%";
const char EscapesNoteLine[] = "; Values that begin with %% are escaped: %XX stands for the byte XX (hexadecimal).";

bool NeedsEscape(const QByteArray &value) {
  if (value.startsWith(EscapedValueMark)) return true;
  if (value.startsWith(' ') || value.endsWith(' ')) return true;
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

QByteArray EscapeValue(const QByteArray &value) {
  QByteArray out(EscapedValueMark);
  for (int i = 0; i < value.size(); ++i) {
    const auto u = static_cast<unsigned char>(value[i]);
    const bool endBlank = u == ' ' && (i == 0 || i == value.size() - 1);
    if (u < 0x20 || u == '%' || endBlank) out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    else out += char(u);
  }
  return out;
}

bool UnescapeValue(const QByteArray &raw, QByteArray &value) {
  if (!raw.startsWith(EscapedValueMark)) return false;
  QByteArray out;
  for (int i = int(sizeof(EscapedValueMark)) - 1; i < raw.size();) {
    if (raw[i] != '%') {
      out += raw[i++];
      continue;
    }
    if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))
      return false;
    out += char(raw.mid(i + 1, 2).toInt(nullptr, 16));
    i += 3;
  }
  if (!NeedsEscape(out)) return false;
  value = out;
  return true;
}

// The INI text as the reader gets it: without the note line of a file whose
// values are escaped, and with the literal "%%" values of any other file in
// the escaped form, so that both read back as they were meant.
QByteArray TextWithValuesEscaped(const QByteArray &text) {
  qsizetype start = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  const qsizetype noteEnd = text.indexOf('\n', start);
  const QByteArray first = text.mid(start, noteEnd < 0 ? -1 : noteEnd - start);
  if (first == EscapesNoteLine || first == QByteArray(EscapesNoteLine) + '\r')
    return text.left(start) + (noteEnd < 0 ? QByteArray() : text.mid(noteEnd + 1));
  if (!text.contains(EscapedValueMark)) return text;
  QByteArray out;
  out.reserve(text.size() + 64);
  for (const QByteArray &line : text.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    const qsizetype equals = line.indexOf('=');
    QByteArray value = equals > 0 ? line.mid(equals + 1).trimmed() : QByteArray();
    const bool keyLine = equals > 0 && !trimmed.startsWith(';') && !trimmed.startsWith('#') && !trimmed.startsWith('[');
    if (keyLine && value.startsWith(EscapedValueMark)) {
      const bool carriageReturn = line.endsWith('\r');
      out += line.left(equals + 1) + EscapeValue(value) + (carriageReturn ? "\r" : "");
    } else {
      out += line;
    }
    out += '\n';
  }
  out.chop(1);  // split gave one piece more than there were line breaks
  return out;
}
}  // namespace

TIniFile::TIniFile(const QString &fileName) : fileName_(fileName), impl_(std::make_unique<Impl>()) {}

TIniFile::~TIniFile() = default;

bool TIniFile::Load() {
  impl_->ini.Reset();
  modified_ = false;
  // The settings of a copy whose file another copy wrote are its own file.
  QFile file(OwnFileName(fileName_));
  if (!file.exists()) return true;
  // Only a regular file is read: a folder can't be, and a pipe, a device or
  // a socket would hold the open (or the read) for good.
  if (!IsRegularFile(file.fileName()) || !file.open(QIODevice::ReadOnly)) return false;
  // Read whole: no INI file of the program's or a skin's comes near the
  // bound, and a larger one is not read at all.
  if (file.size() > MaxOwnTextFileBytes) return false;
  const QByteArray bytes = TextWithValuesEscaped(file.readAll());
  if (file.error() != QFileDevice::NoError) return false;
  return impl_->ini.LoadData(bytes.constData(), size_t(bytes.size())) >= 0;
}

void TIniFile::LoadFromText(const QByteArray &text) {
  impl_->ini.Reset();
  const QByteArray bytes = TextWithValuesEscaped(text);
  impl_->ini.LoadData(bytes.constData(), size_t(bytes.size()));
  modified_ = false;
}

namespace {
// Comment text as SimpleIni keeps it: lines separated by "\n".
void AppendLines(QByteArray &out, const char *text) {
  out += text;
  out += '\n';
}
}  // namespace

// Written here rather than by SimpleIni's own writer, which puts two blank
// lines between sections and one before every comment: with one blank line
// between sections, a file in the usual layout is written back byte for byte.
QByteArray TIniFile::ToText() const {
  const CSimpleIniA &ini = impl_->ini;
  QByteArray out;
  bool escapes = false;
  bool first = true;
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  for (const auto &section : sections) {
    if (!first) out += '\n';
    first = false;
    if (section.pComment) AppendLines(out, section.pComment);
    if (*section.pItem) out += QByteArray("[") + section.pItem + "]\n";
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.pItem, keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto &key : keys) {
      CSimpleIniA::TNamesDepend values;
      ini.GetAllValues(section.pItem, key.pItem, values);
      values.sort(CSimpleIniA::Entry::LoadOrder());
      for (const auto &value : values) {
        if (value.pComment) AppendLines(out, value.pComment);
        out += QByteArray(key.pItem) + '=' + value.pItem + '\n';
        escapes = escapes || QByteArray(value.pItem).startsWith(EscapedValueMark);
      }
    }
  }
  if (escapes) out.prepend(QByteArray(EscapesNoteLine) + '\n');
  return out;
}

bool TIniFile::Save() {
  if (!WriteOwnFile(fileName_, ToText(), QStringLiteral("settings"))) return false;
  modified_ = false;
  return true;
}

bool TIniFile::SectionExists(const QString &section) const {
  return impl_->ini.SectionExists(ToBytes(section).c_str());
}

bool TIniFile::KeyExists(const QString &section, const QString &key) const {
  return impl_->ini.KeyExists(ToBytes(section).c_str(), ToBytes(key).c_str());
}

QStringList TIniFile::Sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  QStringList result;
  for (const auto &entry : names) result << DecodeFileText(QByteArray(entry.pItem));
  return result;
}

QStringList TIniFile::Keys(const QString &section) const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(ToBytes(section).c_str(), names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  QStringList result;
  for (const auto &entry : names) result << DecodeFileText(QByteArray(entry.pItem));
  return result;
}

bool TIniFile::ReadRaw(const QString &section, const QString &key, QString &value) const {
  const char *raw = impl_->ini.GetValue(ToBytes(section).c_str(), ToBytes(key).c_str(), nullptr);
  if (!raw) return false;
  QByteArray bytes(raw);
  UnescapeValue(bytes, bytes);
  value = DecodeFileText(bytes);
  return true;
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const {
  QString value;
  return ReadRaw(section, key, value) ? value : defaultValue;
}

int32_t TIniFile::ReadInteger(const QString &section, const QString &key,
                              int32_t defaultValue) const {
  QString text;
  if (!ReadRaw(section, key, text)) return defaultValue;
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
  QString text;
  if (!ReadRaw(section, key, text) || text.isEmpty()) return defaultValue;
  return text.startsWith(QLatin1Char('1'));
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
  QByteArray bytes = value.toUtf8();
  if (NeedsEscape(bytes)) bytes = EscapeValue(bytes);
  // Replace the first key of that name rather than adding another one.
  impl_->ini.SetValue(ToBytes(section).c_str(), ToBytes(key).c_str(), bytes.constData(), nullptr, true);
  modified_ = true;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int32_t value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
  if (impl_->ini.Delete(ToBytes(section).c_str(), ToBytes(key).c_str())) modified_ = true;
}

void TIniFile::EraseSection(const QString &section) {
  if (impl_->ini.Delete(ToBytes(section).c_str(), nullptr)) modified_ = true;
}
