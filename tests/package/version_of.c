/* version_of EXPECTED FILE...: each file's VERSIONINFO, as Windows reads
 * it, must carry EXPECTED (major.minor.patch) as its fixed file and product
 * version and as its FileVersion and ProductVersion texts. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int Text(const void* info, const char* name, const char* expected, const char* file) {
  char query[64];
  char* value = NULL;
  UINT length = 0;
  sprintf(query, "\\StringFileInfo\\040904B0\\%s", name);
  if (!VerQueryValueA(info, query, (void**)&value, &length) || strcmp(value, expected) != 0) {
    printf("%s: %s is %s, not %s\n", file, name, value != NULL ? value : "missing", expected);
    return 1;
  }
  return 0;
}

static int Check(const char* file, const char* expected, const unsigned parts[3]) {
  static char info[65536];
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  DWORD size = GetFileVersionInfoSizeA(file, NULL);
  int failures = 0;
  if (size == 0 || size > sizeof info || !GetFileVersionInfoA(file, 0, size, info) ||
      !VerQueryValueA(info, "\\", (void**)&fixed, &length)) {
    printf("%s: no version resource\n", file);
    return 1;
  }
  if (fixed->dwFileVersionMS != (parts[0] << 16 | parts[1]) ||
      fixed->dwFileVersionLS != parts[2] << 16 ||
      fixed->dwProductVersionMS != fixed->dwFileVersionMS ||
      fixed->dwProductVersionLS != fixed->dwFileVersionLS) {
    printf("%s: fixed version %lu.%lu.%lu, not %s\n", file, fixed->dwFileVersionMS >> 16,
           fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, expected);
    failures = 1;
  }
  failures += Text(info, "FileVersion", expected, file);
  failures += Text(info, "ProductVersion", expected, file);
  failures += Text(info, "ProductName", "Zorli-XCP", file);
  if (failures == 0) printf("%s: %s\n", file, expected);
  return failures;
}

int main(int argc, char** argv) {
  unsigned parts[3];
  int failures = 0;
  int index;
  if (argc < 3 || sscanf(argv[1], "%u.%u.%u", &parts[0], &parts[1], &parts[2]) != 3) {
    printf("usage: version_of MAJOR.MINOR.PATCH FILE...\n");
    return 2;
  }
  for (index = 2; index < argc; ++index) failures += Check(argv[index], argv[1], parts);
  return failures == 0 ? 0 : 1;
}
