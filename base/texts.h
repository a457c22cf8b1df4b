// Every text the system shows or sends, in one place, exactly as the user or the receiver sees it.
// Source files are UTF-8; the Ukrainian page texts keep their spacing to the byte (trailing blanks
// included) and the failure text of page 2 spells its verb with a Latin "c" on purpose.
#pragma once

#include <string_view>

namespace stb::text {

// Captions.
inline constexpr std::string_view kError = "Error";
inline constexpr std::string_view kWarning = "Warning";

// Message boxes.
inline constexpr std::string_view kCanNotOpenFile = "Can not open file!";
inline constexpr std::string_view kFileFormatIllegal = "File format illegal, please check it!";
inline constexpr std::string_view kCanNotOpenSerialPort = "Can not open serial port!";
inline constexpr std::string_view kStbInfoTransferError = "STB information transfer error";
inline constexpr std::string_view kStbFlashTypeUnknown = "STB flash type unknown";
inline constexpr std::string_view kSpecifyFile = "Вкажіть Файл!     ";
inline constexpr std::string_view kSelectUpgradeType = "Please select upgrade type!";
inline constexpr std::string_view kBlockNumberNotMatch =
    "Block number not match, please upgrade all code.";
inline constexpr std::string_view kBlockListNotMatch =
    "Block list not match, upgrade all code is suggested.\nAre you sure to continue?";
inline constexpr std::string_view kSlaveDataDestroyed =
    "Slave data has been destroyed, need upgrade all code!";
inline constexpr std::string_view kNotEnoughMemory = "Can not read file, not enough memory!";
inline constexpr std::string_view kReadFileError = "Read file error!";
// The image file is no longer the one whose block table the user chose from (edited or replaced).
inline constexpr std::string_view kImageChanged = "Image file changed, please choose it again!";
inline constexpr std::string_view kBurnErrorPrefix =
    "Burn Flash error, error address:";  // + 6 characters
inline constexpr std::string_view kCreateEventFailed = "Create event abnormally!";
// The read-back after a burn (the command line's --verify): what differs, then why nothing else
// happened.
inline constexpr std::string_view kVerifyFailedPrefix = "Verification failed: ";
inline constexpr std::string_view kVerifyListNotePrefix = "Verification: ";  // + the difference
inline constexpr std::string_view kVerifyListNoteSuffix =
    ". The flash read back holds every byte sent, so the upgrade stands.";
inline constexpr std::string_view kVerifyNotRebooted =
    " The receiver was not rebooted: it is still in its boot monitor, so the upgrade can be run "
    "again at once.";
// Beyond the wizard's own texts: a line whose every byte arrives damaged, a burn report damaged on
// the line, and the ways a dump can not be trusted or makes no progress.
inline constexpr std::string_view kLineSettingsWrong =
    "Every byte from the receiver arrives with a parity or framing error: the line must run at "
    "115200 baud, 8 data bits, even parity, 1 stop bit. Check the receiver's settings, the cable "
    "and the adapter.";
inline constexpr std::string_view kBurnReportDamaged =
    "the receiver's report was damaged; the flash may be incomplete; upgrade again";
inline constexpr std::string_view kDumpTotalPrefix =
    "Dump failed: the receiver announced a flash of ";  // + bytes + the suffix
inline constexpr std::string_view kDumpTotalSuffix =
    " bytes, more than any flash has (at most 2 MiB). The earlier file is kept.";
inline constexpr std::string_view kDumpEmpty =
    "The receiver announced a dump of 0 bytes: the dump file is empty.";
inline constexpr std::string_view kDumpConflictPrefix = "Dump failed: kilobyte ";  // + number
inline constexpr std::string_view kDumpConflictSuffix =
    " of the flash came twice with different bytes, so the dump can not be trusted. The earlier "
    "file is kept; dump again.";
inline constexpr std::string_view kDumpNoProgress =
    "Dump failed: the receiver's blocks keep arriving damaged and the dump makes no progress. The "
    "earlier file is kept.";

// Upgrade types.
inline constexpr std::string_view kAllcode = "allcode";
inline constexpr std::string_view kAllcodeBootloader = "allcode + bootloader";

// Page 2 labels put in place at run time.
inline constexpr std::string_view kUnloading = "Вивантаження...    ";
inline constexpr std::string_view kLoading = "Завантаження...  ";

// Page texts of the dialogs.
inline constexpr std::string_view kPortCheck = "Перевірка Серійного Порта";
inline constexpr std::string_view kDone = "Завершено";
inline constexpr std::string_view kInfoCheck = "Перевірка Інформації про Ресівер";
inline constexpr std::string_view kLoadStart = "Початок Завантаження";
inline constexpr std::string_view kZeroPercent = "0%";
inline constexpr std::string_view kBurnWarning =
    "Увага:\n\nКлацніть \"Далі\", щоб розпочати запис . Старі дані будуть втрачені. Процес НЕ МОЖЕ "
    "бути перерваний.";
inline constexpr std::string_view kTransferFailed =
    "Передача даних невдала.\n\nКлацніть \"Назад\", щоб cпробувати знову.";
inline constexpr std::string_view kBurnNotice = "Запис флеш. НЕ ВИМИКАЙТЕ РЕСІВЕР!";
inline constexpr std::string_view kBurnSucceeded =
    "Програмне оновлення, завершилось успішно .\n\nКлацніть \"Далі\", щоб оновити інший "
    "Ресівер.\nКлацніть \"Завершено\" щоб вийти.";
inline constexpr std::string_view kBurnFailed =
    "Запис завершився невдачею.\n\nКлацніть \"Назад\", щоб спробувати знову.\n\nКлацніть "
    "\"Відміна\", щоб вийти.";
inline constexpr std::string_view kFileLabel = "Файл";
inline constexpr std::string_view kTypeLabel = "Тип Оновлення";
inline constexpr std::string_view kPortLabel = "Серійний Порт";
inline constexpr std::string_view kModesGroup = "Режими";

// The sheet.
inline constexpr std::string_view kSheetCaption = "Upgrade";
inline constexpr std::string_view kWindowTitle = "ЗАВАНТАЖУВАЧ ВЕКСАРД  Версія 3.0    ";
inline constexpr std::string_view kBack = "<Назад";
inline constexpr std::string_view kNext = "Далі >";
inline constexpr std::string_view kFinish = "Завершен";
inline constexpr std::string_view kCancel = "Відмін";

// File dialogs.
inline constexpr std::string_view kFileFilter = "Binary Files(*.BiN)|*.BiN|All Files (*.*)|*.*||";
inline constexpr std::string_view kDefaultExtension = "*.txt";

}  // namespace stb::text

namespace stb::wire {

// Bytes on the line that are not command words.
inline constexpr std::string_view kComtest = "comtest";
inline constexpr std::string_view kComtestPattern = " 10\rzun  DVB-S";
// The abort marker is the eight ASCII bytes of this text, sent as they stand.
inline constexpr std::string_view kAbortMarker = "NEGS_MUK";
inline constexpr std::string_view kBlankMarker = "BLANKPCK";
inline constexpr char kAck = 'O';
inline constexpr char kNak = 'E';
inline constexpr char kBlockRequest = 'H';
inline constexpr char kBurnProgress = 'B';
inline constexpr char kBurnFinished = 'F';
inline constexpr char kBurnError = 'E';
inline constexpr int kMaxFrame = 1024;

}  // namespace stb::wire
