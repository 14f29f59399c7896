#ifndef ZEQ_TEXTBUFFER_H
#define ZEQ_TEXTBUFFER_H

#include <QByteArray>
#include <cstring>

// Text of records (observation lines, epochs, a pass of epochs) built by
// direct writes into one buffer that keeps its capacity from one text to the
// next: each piece takes room for what it can be at most and writes its
// characters there, padding included. Numbers come out exactly as printf
// writes them in the C locale.
class zeqTextBuffer {
 public:
  const char* constData() const { return storage.constData(); }
  qsizetype size() const { return used; }
  bool isEmpty() const { return used == 0; }
  void clear() { used = 0; }
  // Drops the text from position size on.
  void truncate(qsizetype size) {
    if (size >= 0 && size < used) used = size;
  }
  QByteArray toByteArray() const { return QByteArray(storage.constData(), used); }

  void append(char c) { *room(1) = c; ++used; }
  // Inline: a short constant text (a gap, a flag) becomes a few stores.
  void append(const char* text, qsizetype n) {
    if (n <= 0) return;
    std::memcpy(room(n), text, std::size_t(n));
    used += n;
  }
  void append(const QByteArray& text) { append(text.constData(), text.size()); }
  void appendBlanks(qsizetype n);
  // "%<width>.<precision>f".
  void appendFixed(double value, int width, int precision);
  // "%<width>d", or "%0<width>d" with zeroPad.
  void appendInt(int value, int width = 0, bool zeroPad = false);

 private:
  // At least n writable bytes after the text.
  char* room(qsizetype n) {
    if (storage.size() - used < n) grow(n);
    return storage.data() + used;
  }
  void grow(qsizetype n);

  QByteArray storage;  // its size is the capacity
  qsizetype used = 0;
};

// "%<width>.<precision>f" of one value on its own.
QByteArray fixedField(double value, int width, int precision);

#endif
