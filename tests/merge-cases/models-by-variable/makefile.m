# PCX viewer, medium model
!include "tools.mak"
MODEL = m
CFLAGS = -m$(MODEL) -O -Z
LIBS = graphics.lib cm.lib

view.exe: view.obj pcx.obj
	tlink c0m view pcx, view,, $(LIBS)
