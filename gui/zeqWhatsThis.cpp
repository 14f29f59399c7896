/*
 * Keeps the help texts for the main window's widgets in one table and answers two questions about
 * it: which object names have a text, and what the text for a given name is. The window asks for
 * the names first, finds the widget for each, and then fetches that widget's text. The table holds
 * English source strings; translation happens at each request for a text, not when the table is
 * built. Nothing changes the table once it exists, so the two queries can be called in any order
 * and as often as needed.
 */
#include "gui/zeqWhatsThis.h"

#include <QCoreApplication>
#include <QList>

namespace {
// One help text together with the object names it applies to. It is a plain aggregate filled by
// position, so names must stay ahead of text or the braces in the table no longer fit. Sharing is
// done by listing a further name in the same entry, so that an edit to the wording reaches all the
// widgets concerned.
struct Help {
  // Compared letter for letter, case included, so a name must be spelled exactly as the widget's
  // object name. For an option widget that is also the key under which slotSaveOptions() stores
  // the value, so renaming a key means renaming it here too. A name that fits no widget raises no
  // error; the widget is just left without help. A name must not stand in two entries: text()
  // would use the first, while names() would list it twice.
  QList<const char*> names;
  // The English source text, which doubles as the key for finding its translation: changing a
  // single word here makes the text appear in English until the translation files follow. It
  // points to a string literal, which lives as long as the program and is freed by nobody. A
  // pointer to a temporary buffer would dangle, because the list copies the pointer and not the
  // characters. HTML paragraphs and plain sentences can be mixed, as QWhatsThis detects rich text
  // by itself.
  const char* text;
};

// Widgets named by their settings key; the stream table and the log pane by
// their member name. The two proxy edits share one text.
const QList<Help>& helpTexts() {
  // Built on the first call and kept until the program ends; C++ runs this construction once even
  // if two threads arrive together. QT_TRANSLATE_NOOP leaves the literal as it is and marks it for
  // lupdate under the context zeqWindow, so no translator has to be installed yet. That context
  // must stay equal to the one text() passes to translate(), or no translation is found. Adjacent
  // literals are joined without a gap, so a piece that ends between two words needs its trailing
  // space.
  static const QList<Help> texts = {
    {{"proxyHost", "proxyPort"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>If you are running ZEQ within a protected Local Area Network (LAN), you might need "
                       "to use a proxy server to access the Internet. Enter your proxy server IP and port "
                       "number in case one is operated in front of ZEQ. If you do not know the IP and port of "
                       "your proxy server, check the proxy server settings in your Internet browser or ask "
                       "your network administrator.</p><p>Note that IP streaming is sometimes not allowed in a "
                       "LAN. In this case you need to ask your network administrator for an appropriate "
                       "modification of the local security policy or for the installation of a TCP relay to "
                       "the NTRIP broadcasters. If these are not possible, you might need to run ZEQ outside "
                       "your LAN on a network that has unobstructed connection to the Internet.</p>")},
    {{"logFile"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "Records of ZEQ's activities are shown in the Log section on the bottom of this window. "
                       "They can be saved into a file when a valid path is specified in the 'Logfile (full "
                       "path)' field.")},
    {{"rnxAppend"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>When ZEQ is started, new files are created by default and any existing files with "
                       "the same name will be overwritten. However, users might want to append already "
                       "existing files following a restart of ZEQ, a system crash or when ZEQ crashed. Tick "
                       "'Append files' to continue with existing files and keep what has been recorded so "
                       "far.</p>")},
    {{"onTheFlyInterval"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>When operating ZEQ online in 'no window' mode, some configuration parameters can be "
                       "changed on-the-fly without interrupting the running process. For that ZEQ rereads "
                       "parts of its configuration in pre-defined intervals.<p></p>Select '1 min', '1 hour', "
                       "or '1 day' to force ZEQ to reread its configuration every full minute, hour, or day "
                       "and let in between edited configuration options become effective on-the-fly without "
                       "terminating uninvolved threads.</p><p>Note that when operating ZEQ in window mode, "
                       "on-the-fly changeable configuration options become effective immediately through 'Save "
                       "& Activate Options'.</p>")},
    {{"rnxPath"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "Here you specify the path to where the RINEX Observation files will be stored. If the "
                       "specified directory does not exist, ZEQ will not create RINEX Observation files.")},
    {{"rnxIntr"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Select the length of the RINEX Observation file.</p>")},
    {{"rnxSampl"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Select the RINEX Observation sampling interval in seconds. A value of zero '0' "
                       "tells ZEQ to store all received epochs into RINEX.</p>")},
    {{"rnxSkel"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Whenever ZEQ starts generating RINEX Observation files (and then once every day at "
                       "midnight), it first tries to retrieve information needed for RINEX headers from "
                       "so-called public RINEX header skeleton files which are derived from sitelogs. However, "
                       "sometimes public RINEX header skeleton files are not available, its contents is not up "
                       "to date, or you need to put additional/optional records in the RINEX header.</p><p>For "
                       "that ZEQ allows using personal skeleton files that contain the header records you "
                       "would like to include. You can derive a personal RINEX header skeleton file from the "
                       "information given in an up to date sitelog. A file in the RINEX 'Directory' with the "
                       "RINEX 'Skeleton extension' is interpreted by ZEQ as a personal RINEX header skeleton "
                       "file for the corresponding stream.</p>")},
    {{"rnxScript"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Whenever a RINEX Observation file is saved, you might want to compress, copy or "
                       "upload it immediately via FTP. ZEQ allows you to execute a script/batch file to carry "
                       "out these operations. To do that specify the full path of the script/batch file here. "
                       "ZEQ will pass the full RINEX Observation file path to the script as a command line "
                       "parameter (%1 on Windows systems, $1 onUnix/Linux systems).</p><p>The triggering event "
                       "for calling the script or batch file is the end of a RINEX Observation file "
                       "'Interval'. If that is overridden by a stream outage, the triggering event is the "
                       "stream reconnection.</p>")},
    {{"rnxV3"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "The default format for RINEX Observation files is RINEX Version 2.11. Select 'Version "
                       "3' if you want to save the observations in RINEX Version 3 format.")},
    {{"ephPath"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "Specify the path for saving Broadcast Ephemeris data as RINEX Navigation files. If the "
                       "specified directory does not exist, ZEQ will not create RINEX Navigation files.")},
    {{"ephIntr"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Select the length of the RINEX Navigation file.</p>")},
    {{"outEphPort"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "ZEQ can produce ephemeris data in RINEX ASCII format on your local host through an IP "
                       "port. Specify a port number here to activate this function.")},
    {{"ephV3"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "The default format for RINEX Navigation files containing Broadcast Ephemeris is RINEX "
                       "Version 2.11. Select 'Version 3' if you want to save the ephemeris in RINEX Version 3 "
                       "format.")},
    {{"corrPath"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "Specify a directory for saving Broadcast Ephemeris Correction files. If the specified "
                       "directory does not exist, ZEQ will not create the files.")},
    {{"corrIntr"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Select the length of the Broadcast Ephemeris Correction files.</p>")},
    {{"corrPort"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "ZEQ can produce Broadcast Ephemeris Corrections on your local host through an IP port. "
                       "Specify a port number here to activate this function.")},
    {{"corrTime"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "Concerning output through IP port, ZEQ drops Broadcast Ephemeris Corrections received "
                       "later than 'Wait for full epoch' seconds. A value of 2 to 5 seconds is recommended, "
                       "depending on the latency of the incoming correction stream(s) and the delay acceptable "
                       "to your real-time application.")},
    {{"outPort"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "ZEQ can produce synchronized observations in binary format on your local host through "
                       "an IP port. Specify a port number here to activate this function.")},
    {{"waitTime"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>When feeding a real-time GNSS engine waiting for synchronized input epoch by epoch, "
                       "ZEQ drops whatever is received later than 'Wait for full epoch' seconds. A value of 3 "
                       "to 5 seconds is recommended, depending on the latency of the incoming streams and the "
                       "delay acceptable to your real-time GNSS engine or products.</p><p>Note that 'Wait for "
                       "full epoch' does not effect the RINEX Observation file content. Observations received "
                       "later than 'Wait for full epoch' seconds will still be included in the RINEX "
                       "Observation files.</p>")},
    {{"outUPort"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "ZEQ can produce unsynchronized observations in binary format on your local host "
                       "through an IP port. Specify a port number here to activate this function.")},
    {{"outFile"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "Specify the full path to a file where synchronized observations are saved in plain "
                       "ASCII format. Beware that the size of this file can rapidly increase depending on the "
                       "number of incoming streams.")},
    {{"binSampl"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Select the Observation sampling interval in seconds. A value of zero '0' tells ZEQ "
                       "to send/store all received epochs.</p>")},
    {{"obsRate"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>ZEQ can collect all returns (success or failure) coming from a decoder within a "
                       "certain short time span to then decide whether a stream has an outage or its content "
                       "is corrupted. The procedure needs a rough estimate of the expected 'Observation rate' "
                       "of the incoming streams. When a continuous problem is detected, ZEQ can inform its "
                       "operator about this event through an advisory note.</p><p>An empty option field "
                       "(default) means that you don't want an explicit information from ZEQ about stream "
                       "outages and incoming streams that can not be decoded and that the special procedure "
                       "for handling of corrupted streams is bypassed.</p>")},
    {{"adviseFail"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>An advisory note is generated when no (or only corrupted) observations are seen "
                       "throughout the 'Failure threshold' time span. A value of 15 min (default) is "
                       "recommended.</p><p>A value of zero '0' means that for any stream failure, however "
                       "short, ZEQ immediately generates an advisory note.</p><p>Note that for using this "
                       "function you need to specify the 'Observation rate'.</p>")},
    {{"adviseReco"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Following a stream outage or a longer series of bad observations, an advisory note "
                       "is generated when valid observations are received again throughout the 'Recovery "
                       "threshold' time span. A value of about 5min (default) is recommended.</p><p>A value of "
                       "zero '0' means that for any stream recovery, however short, ZEQ immediately generates "
                       "an advisory note.</p><p>Note that for using this function you need to specify the "
                       "'Observation rate'.</p>")},
    {{"makePause"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>In case of a continuously corrupted stream, the decoding process can be paused and "
                       "decodings are then attempted again at decreasing rate till the stream hopefully "
                       "recovers. Tick 'Pause' to activate this function.</p><p>Do not tick 'Pause' (default) "
                       "in order to prevent ZEQ from making any decoding pause. Be aware that this may incur "
                       "an unnecessary workload.</p><p>Note that this function is only effective if an "
                       "'Observation rate' is specified.</p>")},
    {{"adviseScript"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Specify the full path to a script or batch file to handle advisory notes generated "
                       "in the event of corrupted streams or stream outages. The affected mountpoint and one "
                       "of the comments 'Begin_Outage', 'End_Outage', 'Begin_Corrupted', or 'End_Corrupted' "
                       "are passed on to the script as command line parameters.</p><p>The script can be "
                       "configured to send an email to ZEQ's operator and/or to the affected stream provider. "
                       "An empty option field (default) or invalid path means that you don't want to use this "
                       "option.</p><p> Note that for using this function you need to specify the 'Observation "
                       "rate'.</p>")},
    {{"perfIntr"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>ZEQ can average latencies per stream over a certain period of GPS time. The "
                       "resulting mean latencies are recorded in the Log file/section at the end of each "
                       "'Performance log' interval together with results of a statistical evaluation "
                       "(approximate number of covered epochs, data gaps).</p><p>Select a 'Performance log' "
                       "interval or select the empty option field if you do not want ZEQ to log latencies and "
                       "statistical information.</p>")},
    {{"messTypes"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Specify the mountpoint of an RTCM Version 3.x stream to log the numbers of incoming "
                       "message types as well as contained antenna coordinates and antenna "
                       "height.</p><p>Specify the mountpoint of an RTCM Version 2.x stream to log the antenna "
                       "coordinates and the corrections to L1 and L2 antenna phase centers. Setting the 'RINEX "
                       "Observations' directory is a precondition.</p><p>An empty option field (default) means "
                       "that you don't want ZEQ to log such information.</p>")},
    {{"streamTable"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "<p>Streams selected for retrieval are listed in the 'Mountpoints' section. Clicking on "
                       "'Add Mountpoints' button will open a window that allows the user to select data "
                       "streams from an NTRIP broadcaster according to their mountpoints. To remove a stream "
                       "from the 'Mountpoints' list, highlight it by clicking on it and hit the 'Delete "
                       "Mountpoints' button. You can also remove multiple mountpoints by highlighting them "
                       "using +Shift and +Ctrl.</p><p>ZEQ automatically allocates one of its internal decoders "
                       "to a stream based on the stream's 'format' and 'format-details' as given in the "
                       "sourcetable. However, there might be cases where you need to override the automatic "
                       "selection due to incorrect sourcetable for example. ZEQ allows users to manually "
                       "select the required decoder by editing the decoder string. Double click on the "
                       "'decoder' field, enter your preferred decoder and then hit Enter. The accepted decoder "
                       "strings are 'RTCM_2.x', 'RTCM_3.x', and 'RTIGS'.</p><p>In case you need to log the raw "
                       "data as is, ZEQ allows users to by-pass its decoders and and directly save the input "
                       "in daily log files. To do this specify the decoder string as 'ZERO'.</p><p>ZEQ can "
                       "also retrieve streams from virtual reference stations (VRS). To initiate these "
                       "streams, an approximate rover position needs to be sent in NMEA GGA message to the "
                       "NTRIP broadcaster. In return, a user-specific data stream is generated, typically by a "
                       "Network-RTK software. This stream is customized to the exact latitude and longitude as "
                       "shown in the 'lat' and 'long' columns under 'Mountpoints'. These VRS streams are "
                       "indicated by a 'yes' in the 'nmea' column under 'Mountpoints' as well as in the "
                       "sourcetable. The default 'lat' and 'long' values are taken from the sourcetable. "
                       "However, in most cases you would probably want to change this according to your "
                       "requirement. Double click on 'lat' and 'long' fields, enter the values you wish to "
                       "send and then hit Enter. The format is in positive north latitude degrees (e.g. for "
                       "northern hemisphere: 52.436, for southern hemisphere: -24.567) and eastern longitude "
                       "degrees (e.g.: 358.872 or -1.128). Only mountpoints with a 'yes' in its 'nmea' column "
                       "can be edited. The position should preferably be a point within the coverage of the "
                       "network.</p>")},
    {{"logPane"},
     QT_TRANSLATE_NOOP("zeqWindow",
                       "Records of ZEQ's activities are shown in the Log section. The message log covers the "
                       "communication status between ZEQ and the NTRIP broadcaster as well as any problems "
                       "that occur in the communication link, stream availability, stream delay, stream "
                       "conversion etc.")},
  };
  // Handed out by const reference to the static list, so a call copies nothing and the reference
  // stays valid for callers that loop over it. The list has 32 entries with 33 names: the 31
  // options that slotSaveOptions() stores, plus streamTable and logPane. An option added to the
  // window needs an entry here to get help.
  return texts;
}
}  // namespace

// Searches from the top, entry by entry and name by name, and translates the text of the first
// match. proxyPort is found at the second comparison, inside the first entry; logPane, the last
// name, takes all 33. The result is a string of its own in the language of the moment: a widget
// that already holds it keeps the old language after a switch until the text is fetched and set
// again.
QString zeqWhatsThis::text(const QString& objectName) {
  // The list is const, so looping over Qt's implicitly shared container does not detach it, which
  // could mean a deep copy. The order of the entries decides nothing as long as no name is
  // repeated.
  for (const Help& h : helpTexts()) {
    // An entry without names would be passed over here without harm, but its text could never be
    // reached.
    for (const char* name : h.names) {
      // QLatin1String wraps the stored characters, so no QString is built for each comparison.
      // lupdate cannot read a text from this call, since h.text is known at run time only; that is
      // why the literals are marked in the table. If no installed translator knows the context and
      // source text, translate() returns the English source. The %1 in the rnxScript text stays in
      // place because no arg() is applied to the result; a caller that applied one would replace
      // it.
      if (objectName == QLatin1String(name)) return QCoreApplication::translate("zeqWindow", h.text);
    }
  }
  // A null QString, for which isEmpty() is true: the name stands in no entry, as with centralPane
  // or toolBar. Widgets without an object name end here as well, since the table holds no empty
  // name. Callers need no separate check for unknown names before they ask.
  return QString();
}

// Flattens the table into one list in table order, the two proxy names first and logPane last.
// setWhatsThisTexts() walks this list instead of keeping its own, so a new entry reaches its
// widget with no change there, provided the widget already exists under that name. A name from
// this list is certain to be matched by text(), because both read the same table.
QStringList zeqWhatsThis::names() {
  // Filled anew at each call, so the caller may change the result without touching the table.
  QStringList all;
  // The texts are not looked at or translated here, so the names do not depend on the language or
  // on an installed translator.
  for (const Help& h : helpTexts()) {
    // An entry adds as many strings as it has names: the first adds two and the others one each,
    // which makes 33 from 32 entries. Appending converts to QString, so the result holds copies of
    // the names and no pointers into the table. Duplicates would not be filtered out.
    for (const char* name : h.names) all << QLatin1String(name);
  }
  // Asking text() for each name in turn costs 1 + 2 + ... + 33 = 561 short comparisons. The window
  // does this once, while it is being built, so the linear search needs no index beside the table.
  return all;
}
