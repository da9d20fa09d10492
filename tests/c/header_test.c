/* A C89 program against the public header: it compiles with -std=c89
 * -pedantic, links against the library and asks it for one text. */
#include <stdio.h>
#include <string.h>

#include "ZorliXCP.h"

int main(void) {
  char text[XCP_ERROR_TEXT_SIZE];
  uint16_t channel = 0;
  if (XCP_GetErrorText(XCP_ACK, text) != XCP_ACK || strcmp(text, "Acknowledge / no error") != 0) {
    puts("XCP_GetErrorText gave no text");
    return 1;
  }
  if (XCP_InitializeCanChannel(NULL, 1, 0, 0, 0, 0) != XCP_INVALID_PARAMETER ||
      XCP_UninitializeChannel(channel) != XCP_INVALID_HANDLE) {
    puts("unexpected result");
    return 1;
  }
  puts(text);
  return 0;
}
