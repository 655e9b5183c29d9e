// The access lists of side files. A journal is created with an access list of its own, so
// that a folder others may write in (a shared game folder) does not let them change it, and
// one whose list lets others write is not trusted, however it came to be.

#include "side_file_access.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <cwchar>

namespace {

// The rights that let a holder change what the file says, directly or by taking it over.
constexpr ACCESS_MASK WriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// One fact of the running process's token (its user, its owner of new files) into buffer.
bool TokenFact(TOKEN_INFORMATION_CLASS fact, unsigned char (&buffer)[512]) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  bool read = GetTokenInformation(token, fact, buffer, sizeof buffer, &size) != 0;
  CloseHandle(token);
  return read;
}

bool Trusted(PSID sid, PSID owner) {
  return EqualSid(sid, owner) != 0 || RunningUserIs(sid) ||
         IsWellKnownSid(sid, WinLocalSystemSid) != 0 ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) != 0;
}

}  // namespace

bool RunningUserIs(PSID sid) {
  alignas(8) unsigned char buffer[512];
  if (TokenFact(TokenUser, buffer) &&
      EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid) != 0)
    return true;
  return TokenFact(TokenOwner, buffer) &&
         EqualSid(reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner, sid) != 0;
}

bool OthersMayWrite(HANDLE file, PSID owner) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool others = list == nullptr;  // no list at all lets everyone do everything
  for (DWORD i = 0; !others && i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
      continue;
    ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & WriteRights) != 0 && !Trusted(&allowed->SidStart, owner)) others = true;
  }
  LocalFree(descriptor);
  return others;
}

PSECURITY_DESCRIPTOR NewSideFileDescriptor() {
  alignas(8) unsigned char buffer[512];
  wchar_t* user = nullptr;
  if (!TokenFact(TokenUser, buffer) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &user))
    return nullptr;
  // P: protected, nothing inherited; FA: all file access; SY, BA: the system, the administrators.
  wchar_t text[256] = L"D:P(A;;FA;;;";
  bool fits = std::wcslen(text) + std::wcslen(user) + 32 < sizeof text / sizeof text[0];
  if (fits) {
    std::wcscat(text, user);
    std::wcscat(text, L")(A;;FA;;;SY)(A;;FA;;;BA)");
  }
  LocalFree(user);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!fits || !ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1,
                                                                     &descriptor, nullptr))
    return nullptr;
  return descriptor;
}
