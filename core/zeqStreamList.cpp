#include "core/zeqStreamList.h"

#include <QStringView>
#include <algorithm>
#include <unordered_map>

namespace {
// Up to four UTF-16 units of a text as one number, for a lookup that makes
// no string of every piece of every entry.
quint64 packed(QStringView text) {
  quint64 key = 0;
  for (qsizetype i = 0; i < text.size(); ++i) key |= quint64(text[i].unicode()) << (16 * i);
  return key;
}

int entriesHolding(const QStringList& entries, const QString& station) {
  int count = 0;
  for (const QString& entry : entries) {
    if (entry.contains(station) && ++count > 1) break;
  }
  return count;
}
}  // namespace

zeqStreamList::zeqStreamList(const QStringList& list) : entries(list) {
  // Sized once: a list of thousands is read while the program starts.
  QHash<QString, int> earlier;
  earlier.reserve(entries.size());
  holding.reserve(entries.size());
  runnable.reserve(std::size_t(entries.size()));
  for (int i = 0; i < entries.size(); ++i) {
    if (!zeqStreamEntry::runs(entries.at(i))) continue;
    zeqStreamEntry e = zeqStreamEntry::parse(entries.at(i));
    e.index = i;
    const QString path = e.url.path();
    e.staID = QStringView(path).mid(1).toLatin1();
    const int before = earlier[path]++;
    if (before > 0) e.staID = e.staID.left(e.staID.size() - 1) + QByteArray::number(before);
    holding.insert(QString::fromLatin1(e.staID.constData(), std::min<qsizetype>(e.staID.size(), 4)), 0);
    runnable.push_back(std::move(e));
  }

  // How many entries hold each station part: every piece of every entry of
  // a station part's length is looked up once.
  struct Count {
    int entries = 0;
    int lastEntry = -1;
  };
  std::unordered_map<quint64, Count> counts[5];
  for (auto it = holding.cbegin(); it != holding.cend(); ++it) counts[it.key().size()][packed(it.key())];
  for (int length = 1; length <= 4; ++length) {
    std::unordered_map<quint64, Count>& wanted = counts[length];
    if (wanted.empty()) continue;
    for (int i = 0; i < entries.size(); ++i) {
      const QStringView text(entries.at(i));
      for (qsizetype at = 0; at + length <= text.size(); ++at) {
        const auto found = wanted.find(packed(text.mid(at, length)));
        if (found == wanted.end() || found->second.lastEntry == i) continue;
        found->second.lastEntry = i;
        ++found->second.entries;
      }
    }
  }
  for (auto it = holding.begin(); it != holding.end(); ++it) {
    // The empty text is in every entry.
    it.value() = it.key().isEmpty() ? int(entries.size()) : counts[it.key().size()][packed(it.key())].entries;
  }
}

bool zeqStreamList::stationShared(const QString& station) const {
  const auto it = holding.constFind(station);
  return (it != holding.constEnd() ? it.value() : entriesHolding(entries, station)) > 1;
}
