#ifndef ZEQ_WHATSTHIS_H
#define ZEQ_WHATSTHIS_H

#include <QString>
#include <QStringList>

// The operator's help on the main window's widgets, shown in What's-This
// mode. Option widgets are named by their settings key.
class zeqWhatsThis {
 public:
  // The translated text for a widget's object name; empty when it has none.
  static QString text(const QString& objectName);
  // Every object name that has a text.
  static QStringList names();
};

#endif
