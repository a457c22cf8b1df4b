// The image where it is used. The block table and the upgrade type were taken from the file when
// the user chose it; by the time a run sends it, the file may have been edited, replaced, cut short
// or removed (between two receivers, or while the run waits for one). Every run therefore checks
// the file again before it sends anything, and every transfer step checks the bytes it read before
// its command goes out: a file that no longer matches its table is refused, never sent.
#pragma once

#include <cstdint>
#include <span>

namespace stb {

struct CUpgradeState;
class IByteSource;

// True when source holds a valid image whose block table equals the state's (entries 0 to
// m_nImageBlocks - 1: id, length, next, offset, crc field and name). The crc fields pin the
// content: a file rebuilt with the same layout but other data is not the chosen image. Only what
// the format leaves unchecked ("NCRC" blocks, bytes after the last block) is not compared.
bool HoldsChosenImage(IByteSource& source, const CUpgradeState& sheet);

// True when bytes, the file's bytes from offset start on, agree with the state's block table:
// every block whose 16-byte header lies among them carries the table's id, next and crc field (and
// length, except block 0, whose entry holds the "allcode" span), and every CRC-protected block that
// lies wholly among them has a correct CRC. So the blocks of one run all come from the file as it
// was chosen, never half from an older and half from a newer one.
bool BytesMatchImageTable(const CUpgradeState& sheet, std::uint64_t start,
                          std::span<const std::uint8_t> bytes);

// The first step of every upgrade run, before the port is opened: the file named by m_strPath is
// validated again and its table compared with the state's. 1 when it is still the chosen image;
// otherwise 0 after a message box owned by the sheet (caption "Error", stop icon): "Can not open
// file!", "File format illegal, please check it!" or "Image file changed, please choose it again!".
int CheckImagePhase(CUpgradeState& sheet);

}  // namespace stb
