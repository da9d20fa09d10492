/* Test fixture: the seed & key interface built for the other word size (a
 * 32-bit library for a 64-bit test), which the loader must refuse. No
 * headers, so that it builds without 32-bit development files. */
unsigned XCP_GetAvailablePrivileges(unsigned char* privileges) {
  *privileges = 0x1D;
  return 0;
}

unsigned XCP_ComputeKeyFromSeed(unsigned char privilege, unsigned char seedLength, unsigned char* seed,
                                unsigned char* keyLength, unsigned char* key) {
  (void)privilege;
  (void)seed;
  (void)key;
  *keyLength = seedLength;
  return 0;
}
