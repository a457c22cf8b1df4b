// The port list on Windows: the ports of the Ports device class with their friendly names
// ("USB-SERIAL CH340 (COM7)"), then every COM name of the SERIALCOMM map that the class did not
// list (some drivers of virtual ports register only there).
#include <windows.h>

#include <initguid.h>  // defines the class GUID below in this file

#include <devguid.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "base/utf16_win32.h"
#include "serial/com_port_name.h"
#include "serial/port_list.h"

namespace stb {

namespace {

// A string value of an open registry key; empty when it is missing or not a string.
std::wstring StringValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ || bytes == 0)
    return {};
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &bytes) != ERROR_SUCCESS)
    return {};
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

// "COM7" for a COM port name in any spelling; empty for anything else (LPT ports share the class).
std::string ComName(const std::wstring& name) {
  const auto number = ComPortNumber(Utf8FromWide(name));
  return number ? ComPortName(*number) : std::string{};
}

void AddPortsOfDeviceClass(std::vector<SerialPortEntry>& found) {
  const HDEVINFO devices =
      ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    std::string name;
    const HKEY key =
        ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key != INVALID_HANDLE_VALUE) {
      name = ComName(StringValue(key, L"PortName"));
      ::RegCloseKey(key);
    }
    if (name.empty()) continue;
    wchar_t friendly[256] = {};
    std::string description = name;
    if (::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                            reinterpret_cast<BYTE*>(friendly),
                                            sizeof friendly - sizeof(wchar_t), nullptr))
      description = Utf8FromWide(friendly);
    found.push_back({name, description});
  }
  ::SetupDiDestroyDeviceInfoList(devices);
}

void AddPortsOfSerialCommMap(std::vector<SerialPortEntry>& found) {
  HKEY map = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
      ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    wchar_t device[256];
    DWORD deviceLength = sizeof device / sizeof device[0];
    wchar_t port[64];
    DWORD portBytes = sizeof port - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = ::RegEnumValueW(map, i, device, &deviceLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(port), &portBytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    port[portBytes / sizeof(wchar_t)] = L'\0';
    const std::string name = ComName(port);
    // The kernel's device name says what kind of port it is ("\Device\Serial0", "\Device\VCP0").
    if (!name.empty())
      found.push_back({name, Utf8FromWide(std::wstring_view(device, deviceLength))});
  }
  ::RegCloseKey(map);
}

}  // namespace

std::string PortDeviceName(const std::string& typed) {
  const auto number = ComPortNumber(typed);
  return number ? ComPortName(*number) : typed;
}

std::vector<SerialPortEntry> ListSerialPorts() {
  std::vector<SerialPortEntry> found;
  AddPortsOfDeviceClass(found);
  AddPortsOfSerialCommMap(found);
  return SortedWithoutDuplicates(std::move(found));
}

}  // namespace stb
