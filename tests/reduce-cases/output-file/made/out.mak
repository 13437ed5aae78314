# compilers
!ifdef TURBO
CC = tcc
!elifdef WATCOM
CC = wcl
!else
CC = cl
!endif
all: prog.exe
