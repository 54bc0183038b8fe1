#pragma once
// The program's INI file class: sections and keys without regard to case,
// values kept as written, every section the program does not know kept as it
// was. The whole file is held in memory; Save writes it to a temporary file
// that is then renamed over the old one, so a failed save loses nothing.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TIniFile {
public:
  // Makes an empty INI object for fileName; nothing is read yet.
  explicit TIniFile(const QString &fileName);
  ~TIniFile();
  TIniFile(const TIniFile &) = delete;
  TIniFile &operator=(const TIniFile &) = delete;

  const QString &FileName() const { return fileName_; }

  // Reads the file. A missing file is an empty INI and counts as success;
  // false when the file exists but cannot be read (the object stays empty).
  bool Load();
  // Replaces the content with an INI text held in memory (built-in files).
  void LoadFromText(const QByteArray &text);
  // The content as it would be written.
  QByteArray ToText() const;
  // Writes the whole content to FileName (temporary file, then rename).
  bool Save();
  // True when something was written or deleted since the last Load/Save.
  bool Modified() const { return modified_; }

  bool SectionExists(const QString &section) const;
  bool KeyExists(const QString &section, const QString &key) const;
  QStringList Sections() const;
  QStringList Keys(const QString &section) const;

  // The stored text of a key; false (value untouched) when the key is absent.
  bool ReadRaw(const QString &section, const QString &key, QString &value) const;
  // Missing key: defaultValue. A present key gives its text, even when empty.
  QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
  // Decimal integer; a missing key or a text that is no 32-bit number gives defaultValue.
  int32_t ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const;
  // True only for a text that begins with "1"; missing or empty gives defaultValue.
  bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

  // A value is read back as it was written: control characters (a line
  // break would split the value and could forge keys) and blanks at either
  // end are written escaped, the rest as it is.
  void WriteString(const QString &section, const QString &key, const QString &value);
  void WriteInteger(const QString &section, const QString &key, int32_t value);
  void WriteBool(const QString &section, const QString &key, bool value);

  void DeleteKey(const QString &section, const QString &key);
  void EraseSection(const QString &section);

private:
  struct Impl;
  QString fileName_;
  std::unique_ptr<Impl> impl_;
  bool modified_ = false;
};

