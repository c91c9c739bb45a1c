// The Windows version resource of the built VST3 module, read the way Explorer's properties
// page and hosts' scanners read it: the DLL's own release number, apart from the plug-in
// version the factory reports.

#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace
{

// Holds a private copy of a file's version-information block, read once in the constructor; both
// queries answer from that copy, and the test checks found() before making them.
class VersionResource
{
public:
    explicit VersionResource (const std::wstring& file)
    {
        DWORD ignored = 0;
        // A size of 0 means the file has no version resource or could not be read; the second
        // argument is an out-parameter nothing here uses.
        const DWORD size = GetFileVersionInfoSizeW (file.c_str(), &ignored);
        data.resize (size);
        // Clearing the buffer on either failure is what makes found() report false.
        if (size == 0 || ! GetFileVersionInfoW (file.c_str(), 0, size, data.data()))
            data.clear();
    }

    bool found() const { return ! data.empty(); }

    const VS_FIXEDFILEINFO* fixedInfo() const
    {
        void* value = nullptr;
        UINT length = 0;
        // The "\\" path asks for the root block, the fixed VS_FIXEDFILEINFO record; a shorter
        // answer is refused rather than read past its end.
        if (! VerQueryValueW (data.data(), L"\\", &value, &length) || length < sizeof (VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*> (value);
    }

    /** A string of the US English, Western European table; "(none)" when it is missing. */
    std::wstring text (const wchar_t* name) const
    {
        void* value = nullptr;
        UINT length = 0;
        // For example the name FileVersion becomes \StringFileInfo\040904E4\FileVersion, in the
        // table the comment above names.
        const std::wstring path = std::wstring (L"\\StringFileInfo\\040904E4\\") + name;
        if (! VerQueryValueW (data.data(), path.c_str(), &value, &length) || length == 0)
            return L"(none)";
        // The value points into the buffer; building the std::wstring copies it up to its
        // terminating null.
        return static_cast<const wchar_t*> (value);
    }

private:
    mutable std::vector<unsigned char> data;
};

std::string narrow (const std::wstring& text) { return juce::String (text.c_str()).toStdString(); }

TEST (WindowsVersionResource, FileAndProductVersionsAndNames)
{
    const auto module = sibrel::test::moduleFile();
    ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();
    const VersionResource resource (module.getFullPathName().toWideCharPointer());
    ASSERT_TRUE (resource.found());

    const auto* fixed = resource.fixedInfo();
    ASSERT_NE (fixed, nullptr);
    // Every VS_FIXEDFILEINFO carries this fixed signature, so a block read from the wrong place
    // fails here first.
    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    for (const auto& [high, low] : { std::pair (fixed->dwFileVersionMS, fixed->dwFileVersionLS),
                                     std::pair (fixed->dwProductVersionMS, fixed->dwProductVersionLS) })
    {
        EXPECT_EQ (HIWORD (high), 1);
        EXPECT_EQ (LOWORD (high), 6);
        EXPECT_EQ (HIWORD (low), 0);
        EXPECT_EQ (LOWORD (low), 0);
    }

    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        { L"FileVersion", L"1.6.0" },
        { L"ProductVersion", L"1.6.0" },
        { L"CompanyName", L"KORVANE Audiolab" },
        { L"FileDescription", L"Orvanel Sibrel" },
        { L"ProductName", L"Orvanel Sibrel" },
    };
    for (const auto& [name, expected] : texts)
        EXPECT_EQ (narrow (resource.text (name)), narrow (expected)) << narrow (name);
}

} // namespace
