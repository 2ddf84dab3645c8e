#!/bin/sh
sleep 0.02
