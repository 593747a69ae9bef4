// Least behaviour of routines that the frame calls before their own modules exist. Each routine
// leaves this file when its module is built.
