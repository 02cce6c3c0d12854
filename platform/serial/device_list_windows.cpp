// The COM ports present, from SetupAPI (the devices with the COM port
// interface, and the Ports class for drivers that register no interface),
// and from the registry's list of serial ports for those it does not know.
#include "device_list.h"

#include "wide_text_windows.h"

#include <windows.h>

#include <setupapi.h>

#include <map>

namespace zuvezuz::serial {

namespace {

    // GUID_DEVINTERFACE_COMPORT and GUID_DEVCLASS_PORTS: their headers need
    // the driver kit's types.
    constexpr GUID kComPortInterface
        = { 0x86E0D1E0, 0x8089, 0x11D0, { 0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73 } };
    constexpr GUID kPortsClass
        = { 0x4D36E978, 0xE325, 0x11CE, { 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18 } };

    // The number of "COMn" (in any case), or -1 for any other name (LPT1).
    int comNumber(std::wstring_view name)
    {
        if (name.size() < 4 || name.size() > 6 || (name[0] != L'C' && name[0] != L'c')
            || (name[1] != L'O' && name[1] != L'o') || (name[2] != L'M' && name[2] != L'm'))
            return -1;
        int number = 0;
        for (const wchar_t digit : name.substr(3)) {
            if (digit < L'0' || digit > L'9')
                return -1;
            number = number * 10 + (digit - L'0');
        }
        return number > 0 ? number : -1;
    }

    std::wstring registryText(HKEY key, const wchar_t* value)
    {
        wchar_t text[256] = {};
        DWORD type = 0;
        DWORD size = sizeof text - sizeof(wchar_t);
        if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size)
                != ERROR_SUCCESS
            || type != REG_SZ)
            return {};
        return text;
    }

    std::wstring deviceText(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property)
    {
        wchar_t text[256] = {};
        DWORD type = 0;
        if (!::SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type,
                reinterpret_cast<BYTE*>(text), sizeof text - sizeof(wchar_t), nullptr)
            || type != REG_SZ)
            return {};
        return text;
    }

    using Found = std::map<int, SerialDevice>;

    void add(Found& found, int number, std::string description)
    {
        if (number < 0 || found.contains(number))
            return;
        // The device namespace's name: it opens every port number, and it is
        // no port choice's name, so a pick means this device and no other.
        const std::string path = "\\\\.\\COM" + std::to_string(number);
        found.emplace(number, SerialDevice { path, path, std::move(description) });
    }

    // Each present device of the set with a port name, described by its
    // friendly name as the Device Manager shows it ("USB Serial Port (COM3)").
    void addFromSetupApi(Found& found, const GUID& guid, DWORD flags)
    {
        const HDEVINFO set = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE)
            return;
        SP_DEVINFO_DATA info {};
        info.cbSize = sizeof info;
        for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &info); ++index) {
            const HKEY key
                = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            if (key == INVALID_HANDLE_VALUE)
                continue;
            const std::wstring portName = registryText(key, L"PortName");
            ::RegCloseKey(key);
            std::wstring description = deviceText(set, info, SPDRP_FRIENDLYNAME);
            if (description.empty())
                description = deviceText(set, info, SPDRP_DEVICEDESC);
            add(found, comNumber(portName), narrowed(description));
        }
        ::SetupDiDestroyDeviceInfoList(set);
    }

    // The serial ports' drivers list their ports here while they are present.
    void addFromSerialComm(Found& found)
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(
                HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key)
            != ERROR_SUCCESS)
            return;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256] = {};
            DWORD nameLength = 255;
            wchar_t port[64] = {};
            DWORD type = 0;
            DWORD size = sizeof port - sizeof(wchar_t);
            const LONG result = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                reinterpret_cast<BYTE*>(port), &size);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            if (result == ERROR_SUCCESS && type == REG_SZ)
                add(found, comNumber(port), {});
        }
        ::RegCloseKey(key);
    }

} // namespace

std::vector<SerialDevice> listSerialDevices(const DeviceFolders&)
{
    Found found;
    addFromSetupApi(found, kComPortInterface, DIGCF_DEVICEINTERFACE);
    addFromSetupApi(found, kPortsClass, 0);
    addFromSerialComm(found);
    std::vector<SerialDevice> devices;
    for (auto& [number, device] : found)
        devices.push_back(std::move(device));
    return devices;
}

} // namespace zuvezuz::serial
