// Identifiers shared by the protocol core and every front end: the wizard buttons, the page
// controls the phases drive, the window messages between the worker and the wizard, and the
// message-box styles and answers. Control ids are unique across the three pages.
#pragma once

namespace stb {

// Wizard buttons on the sheet.
inline constexpr int kBtnBack = 12323;
inline constexpr int kBtnNext = 12324;
inline constexpr int kBtnFinish = 12325;
inline constexpr int kBtnCancel = 2;

// Page 1 (source page).
inline constexpr int kIdcPath = 1000;         // edit box: file path
inline constexpr int kIdcBrowse = 1001;       // push button: browse
inline constexpr int kIdcTypeList = 1003;     // combo box: upgrade type
inline constexpr int kIdcPortList = 1004;     // combo box: serial port
inline constexpr int kIdcUpgradeMode = 1039;  // radio: upgrade
inline constexpr int kIdcDumpMode = 1040;     // radio: dump
inline constexpr int kIdcTypeLabel = 1042;    // static: upgrade-type caption
inline constexpr int kIdcPortLabel = 1043;    // static: serial-port caption

// Page 2 (connection, receiver check and transfer or dump).
inline constexpr int kIdcPortCheck = 1006;       // "checking the serial port"
inline constexpr int kIdcPortCheckDone = 1007;   // "done"
inline constexpr int kIdcInfoCheck = 1008;       // "checking receiver information"
inline constexpr int kIdcInfoCheckDone = 1009;   // "done"
inline constexpr int kIdcLoadLabel = 1010;       // loading / unloading label
inline constexpr int kIdcLoadDone = 1011;        // "done"
inline constexpr int kIdcLoadProgress = 1012;    // progress bar
inline constexpr int kIdcLoadPercent = 1013;     // percent label
inline constexpr int kIdcBurnWarning = 1016;     // "Next starts the flash writing"
inline constexpr int kIdcTransferFailed = 1026;  // failure text

// Page 3 (flash writing).
inline constexpr int kIdcBurnProgress = 1018;
inline constexpr int kIdcBurnPercent = 1019;
inline constexpr int kIdcBurnSucceeded = 1020;
inline constexpr int kIdcBurnFailed = 1024;
inline constexpr int kIdcBurnNotice = 1025;  // "do not switch the receiver off"

// Window messages between the worker, the sheet and the pages (WM_USER + 48 ...).
inline constexpr unsigned WM_START_WORKER = 1072;
inline constexpr unsigned WM_ABORT_TRANSFER = 1074;
inline constexpr unsigned WM_CANCEL_DUMP = 1075;
inline constexpr unsigned WM_TRANSFER_DONE = 1076;
inline constexpr unsigned WM_BURN_DONE = 1077;

// Progress-bar messages, kept for traces and for a native renderer.
inline constexpr unsigned kPbmSetRange = 1025;
inline constexpr unsigned kPbmSetPos = 1026;

// Message-box styles (the values of the original platform) and answers.
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbYesNo = 0x04;
inline constexpr unsigned kMbIconStop = 0x10;
inline constexpr unsigned kMbIconExclamation = 0x30;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

}  // namespace stb
