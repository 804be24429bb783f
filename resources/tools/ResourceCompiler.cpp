// The build's resource compiler. It writes either the C++ source that puts
// an executable's resource records into their own ELF section, or one of the
// icons as a PNG for the desktop:
//
//   trundo-resources section <signature> <output.cpp>
//   trundo-resources png large|small <output.png>
//
// An output is written to a temporary file and renamed into place, so a
// failed run never leaves a half-written file for the build to pick up.

#include "ColorMap.h"
#include "Icons.h"
#include "Identity.h"
#include "PngWriter.h"

#include <AppFileInfo.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool WriteAtomically(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out.flush()) {
            std::cerr << "trundo-resources: cannot write " << temporary << "\n";
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(("trundo-resources: cannot rename " + temporary).c_str());
        return false;
    }
    return true;
}

std::string SectionSource(const std::string& signature, const std::string& bytes)
{
    std::ostringstream out;
    out << "// Written by trundo-resources at build time: the resources of this executable\n"
           "// (signature \""
        << signature
        << "\"). Do not edit.\n\n"
           "[[gnu::used, gnu::section(\""
        << app_resources::kSectionName << "\")]] alignas(4) static const unsigned char g_appResources["
        << bytes.size() << "] = {";
    for (size_t index = 0; index < bytes.size(); ++index) {
        if (index % 16 == 0)
            out << "\n   ";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02x,", unsigned(static_cast<unsigned char>(bytes[index])));
        out << hex;
    }
    out << "\n};\n";
    return out.str();
}

int WriteSection(const std::string& signature, const std::string& output)
{
    std::string error;
    std::vector<AppResource> records = resources::IdentityRecords(signature, &error);
    if (records.empty()) {
        std::cerr << "trundo-resources: " << error << "\n";
        return 1;
    }
    return WriteAtomically(output, SectionSource(signature, app_resources::Encode(records))) ? 0 : 1;
}

int WritePng(const std::string& which, const std::string& output)
{
    if (which != "large" && which != "small") {
        std::cerr << "trundo-resources: the icon is \"large\" or \"small\", not \"" << which << "\"\n";
        return 1;
    }
    resources::IconKind kind = which == "large" ? resources::IconKind::Large : resources::IconKind::Small;
    std::string error;
    std::vector<uint8_t> indices = resources::IconPixels(kind, &error);
    if (indices.empty()) {
        std::cerr << "trundo-resources: " << which << " icon: " << error << "\n";
        return 1;
    }
    std::vector<resources::Rgba> pixels;
    for (uint8_t index : indices)
        pixels.push_back(resources::ColorMap()[index]);
    int side = resources::IconSide(kind);
    std::string png = resources::EncodePng(side, side, pixels, &error);
    if (png.empty()) {
        std::cerr << "trundo-resources: " << which << " icon: " << error << "\n";
        return 1;
    }
    return WriteAtomically(output, png) ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "section")
        return WriteSection(argv[2], argv[3]);
    if (argc == 4 && mode == "png")
        return WritePng(argv[2], argv[3]);
    std::cerr << "usage: trundo-resources section <signature> <output.cpp>\n"
                 "       trundo-resources png large|small <output.png>\n";
    return 2;
}
